// The press next to the data (zelvan-updater --cli --at-server): the server
// runs the whole press on the client's session and the client shows it. Two
// copies of one database, one pressed at the server and one by the client,
// end alike in every way the operator sees: log, JSON, outcome, database.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "ff/dictionary/result.h"
#include "tests/net/net_fixture.h"
#include "tests/support/running.h"
#include "tools/sample/sample.h"

namespace ff::net_test {
namespace {

namespace fs = std::filesystem;
using zelvan::testing::ReadFile;

class ServerPressTest : public NetTest {
 protected:
  // Aliases 0001 and 0002 hold copies of one 4.00 sample.
  void TwinSamples(std::int64_t rows) {
    fs::remove(config_.aliases["0001"]);
    fs::remove(config_.aliases["0002"]);
    zelvan::sample::CreateSample4_00(config_.aliases["0001"], {.rows = rows});
    fs::copy_file(config_.aliases["0001"], config_.aliases["0002"]);
  }

  // Alias 0001 pressed at the server and 0002 by the client, each with
  // `args` after --cli (the server running).
  std::pair<Press, Press> PressBoth(const std::vector<std::string>& args) {
    const std::string folder = dir_ + "/tcp/";
    if (!fs::exists(folder)) ProgramFolder("tcp", server().address(), "TCPIP");
    std::ofstream(folder + "Vezedovo.ini")
        << "[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=" << server().address()
        << "\nAliasName=0001\nProtocol=TCPIP\n";
    std::vector<std::string> atServer = args, client = args;
    atServer.insert(atServer.end(), {"--at-server", "--alias", "0001"});
    client.insert(client.end(), {"--alias", "0002"});
    Press pressedThere = RunUpdater(folder, atServer);
    Press pressedHere = RunUpdater(folder, client);
    return {pressedThere, pressedHere};
  }

  // zelvan-db with `args`: its standard output.
  std::string Db(const std::vector<std::string>& args) {
    std::string out;
    RunProgram(ZELVAN_DB_PATH, args, dir_ + "/db.log", &out);
    return out;
  }
};

// The summary without what differs between any two runs.
nlohmann::json WithoutDuration(const std::string& text) {
  nlohmann::json summary = nlohmann::json::parse(text);
  summary.erase("duration_s");
  return summary;
}

// What the client's copy (alias 0002) says as the server's copy (0001)
// would, with the times of holds left out.
std::string AsTheFirstCopy(std::string text) {
  text = std::regex_replace(text, std::regex("0002"), "0001");
  return std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"), "TIME");
}

// stderr without the lines naming the alias pressed and its backup.
std::string WithoutTarget(const std::string& errors) {
  std::string kept;
  std::size_t at = 0;
  while (at < errors.size()) {
    std::size_t end = errors.find('\n', at);
    end = end == std::string::npos ? errors.size() : end + 1;
    const std::string line = errors.substr(at, end - at);
    if (!line.starts_with("zelvan-updater: pressing ") && !line.starts_with("backup: "))
      kept += line;
    at = end;
  }
  return kept;
}

TEST_F(ServerPressTest, TheSameLogJsonAndDatabaseAsAClientPress) {
  TwinSamples(200);
  StartServer();
  const auto [there, here] = PressBoth({});
  EXPECT_EQ(there.status, 0) << there.errors;
  EXPECT_EQ(here.status, 0) << here.errors;
  EXPECT_NE(there.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos) << there.log;
  EXPECT_EQ(there.log, here.log);
  EXPECT_EQ(WithoutTarget(there.errors), WithoutTarget(here.errors));
  // Both took their backup on the server, before the first change.
  EXPECT_NE(there.errors.find("backup: " + dir_ + "/data/backups/one.zdb-4.00-"),
            std::string::npos)
      << there.errors;
  EXPECT_TRUE(LogShows(R"(press of alias "0001" started for )")) << ServerLog();
  const std::vector<std::string> served = {"--server", ServerName(), "--alias", "0001"};
  std::vector<std::string> args = {"history", "--json"};
  args.insert(args.end(), served.begin(), served.end());
  const nlohmann::json history = nlohmann::json::parse(Db(args));
  ASSERT_EQ(history.size(), 45u);
  for (const auto& step : history) EXPECT_EQ(step["outcome"], "stamped") << step;

  // --json of fresh copies, without the backup.
  EXPECT_EQ(server().Stop(), 0);
  EXPECT_EQ(DatabaseText(config_.aliases["0001"]), DatabaseText(config_.aliases["0002"]));
  TwinSamples(200);
  StartServer();
  const auto [thereJson, hereJson] = PressBoth({"--json", "--no-backup"});
  EXPECT_EQ(thereJson.status, 0) << thereJson.errors;
  EXPECT_EQ(WithoutDuration(thereJson.log), WithoutDuration(hereJson.log));
  EXPECT_EQ(WithoutDuration(thereJson.log)["steps_run"], 45);
  EXPECT_EQ(server().Stop(), 0);
  EXPECT_EQ(DatabaseText(config_.aliases["0001"]), DatabaseText(config_.aliases["0002"]));
}

// A press that ends short of the chain's end tells the same outcome,
// cause and exit status from the server as from the client.
TEST_F(ServerPressTest, AFailureReportsTheSameOutcomeAndCause) {
  struct Case {
    const char* what;
    std::string release;  // written into both copies; empty: as sampled
    std::vector<std::string> args;
    int status;
    const char* outcome;
  };
  const Case cases[] = {
      {"a press another session holds", "", {"--wait", "0"}, 2, "refused"},
      {"a release outside the chain", "9.99", {}, 3, "not_in_chain"},
  };
  TwinSamples(100);
  StartServer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Client> holders;
    for (const char* alias : {"0001", "0002"}) {
      Client client = Connect(alias);
      if (!c.release.empty()) {
        std::vector<Row> rows;
        Must(client->ReadRows(client.db, "VLA0000", 0, 1, &rows), "VLA0000");
        Must(client->UpdateRow(client.db, "VLA0000", rows.at(0).rowId, {{"VLA_VER", c.release}}),
             "VLA_VER");
      } else {
        PressHolder holder;
        Must(client->HoldPress(client.db, {.host = "shop-pc", .pid = 4242}, &holder), "hold");
        holders.push_back(std::move(client));
      }
    }
    std::vector<std::string> args = c.args;
    args.push_back("--json");
    const auto [there, here] = PressBoth(args);
    EXPECT_EQ(there.status, c.status) << there.errors;
    EXPECT_EQ(here.status, c.status) << here.errors;
    const nlohmann::json summary = WithoutDuration(there.log);
    EXPECT_EQ(summary["outcome"], c.outcome);
    EXPECT_FALSE(summary["cause"].is_null());
    EXPECT_EQ(AsTheFirstCopy(summary.dump()), AsTheFirstCopy(WithoutDuration(here.log).dump()));
    EXPECT_EQ(AsTheFirstCopy(WithoutTarget(there.errors)),
              AsTheFirstCopy(WithoutTarget(here.errors)));
  }
  EXPECT_EQ(server().Stop(), 0);
}

// A client signalled or killed mid step: the server interrupts the press
// it runs, rolls the open step back and ends the hold (a signalled client
// says so as a client press does); the next press at the server starts
// that step again and every step is recorded once.
TEST_F(ServerPressTest, AnInterruptedClientsStepIsRolledBackAndRunsOnceLater) {
  struct Case {
    const char* alias;
    int signal;
  };
  const Case cases[] = {{"0001", SIGTERM}, {"0002", SIGKILL}};
  for (const Case& c : cases) {
    const std::string database = config_.aliases[c.alias];
    fs::remove(database);
    std::string out;
    ASSERT_EQ(RunProgram(ZELVAN_DB_PATH,
                         {"create", database, "--release", "4.23", "--rows", "20000"},
                         dir_ + "/db.log", &out),
              0)
        << ReadFile(dir_ + "/db.log");
  }
  StartServer();
  const std::string folder = ProgramFolder("tcp", server().address(), "TCPIP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal == SIGKILL ? "SIGKILL" : "SIGTERM");
    const std::string log = folder + "press-" + c.alias + ".log";
    {
      zelvan::testing::Running press(
          folder + "zelvan-updater",
          {"--cli", "--at-server", "--no-backup", "--alias", c.alias, "--log-file", log},
          folder + "stderr.txt");
      ASSERT_TRUE(zelvan::testing::WaitForFileText(log, "Verze 4.23 nalezena.\n")) << ReadFile(log);
      if (c.signal == SIGKILL) {
        press.Kill();
      } else {
        press.Signal(c.signal);
        EXPECT_EQ(press.Wait(), 128 + c.signal);
      }
    }
    if (c.signal != SIGKILL) {
      const std::string err = ReadFile(folder + "stderr.txt");
      EXPECT_TRUE(err.ends_with("zelvan-updater: interrupted by SIGTERM: step 4.23 -> 4.24 rolled "
                                "back; the database holds release 4.23\n"))
          << err;
    }
    EXPECT_TRUE(LogShows("press of alias \"" + std::string(c.alias) +
                         R"(" for .* ended: interrupted, release 4\.23 -> 4\.23)"))
        << ServerLog();
    EXPECT_EQ(Db({"status", "--server", ServerName(), "--alias", c.alias}).substr(0, 14),
              "Release: 4.23\n");

    const Press again = RunUpdater(folder, {"--at-server", "--no-backup", "--alias", c.alias});
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_TRUE(again.log.starts_with("Aktualní verze je 4.23\n")) << again.log;
    const nlohmann::json history = nlohmann::json::parse(
        Db({"history", "--json", "--server", ServerName(), "--alias", c.alias}));
    std::set<std::string> sources;
    for (const auto& step : history) {
      EXPECT_EQ(step["outcome"], "stamped") << step;
      EXPECT_TRUE(sources.insert(step["source"].get<std::string>()).second) << step;
    }
    // The created database's steps to 4.23, then 4.23 to 4.44: each once.
    EXPECT_EQ(sources.size(), 45u);
    EXPECT_EQ(sources.count("4.23"), 1u);
  }
  EXPECT_EQ(server().Stop(), 0);
}

// A server of the protocol from before the press next to the data: it
// connects sessions and answers pings, and nothing else.
class OlderServer final : public ::zelvan::wire::Zelvan::Service {
 public:
  grpc::Status Connect(grpc::ServerContext* context, const ::zelvan::wire::ConnectRequest*,
                       grpc::ServerWriter<::zelvan::wire::ConnectEvent>* writer) override {
    ::zelvan::wire::ConnectEvent event;
    event.set_session(7);
    writer->Write(event);
    while (!context->IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return grpc::Status::OK;
  }
  grpc::Status Ping(grpc::ServerContext*, const ::zelvan::wire::SessionRequest* request,
                    ::zelvan::wire::ResultReply* reply) override {
    reply->set_result(request->session() == 7 ? kOk : kErrNotConnected);
    return grpc::Status::OK;
  }
};

TEST_F(ServerPressTest, AnOlderServerIsNamedAndNothingIsDone) {
  OlderServer older;
  grpc::ServerBuilder builder;
  int port = 0;
  builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
  builder.RegisterService(&older);
  const std::unique_ptr<grpc::Server> listening = builder.BuildAndStart();
  ASSERT_NE(port, 0);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const std::string folder = ProgramFolder("old", address, "TCPIP");
  const Press refused = RunUpdater(folder, {"--at-server", "--json"});
  listening->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(1));
  EXPECT_EQ(refused.status, 2);
  const nlohmann::json summary = nlohmann::json::parse(refused.log);
  EXPECT_EQ(summary["outcome"], "refused");
  EXPECT_EQ(summary["cause"], "server \"ACC@" + address +
                                  "\" has no press next to the data (an older zelvan-server); "
                                  "nothing done: press without --at-server");
}

// Only a TCP/IP server can run the press.
TEST_F(ServerPressTest, AtServerNeedsATcpIpServer) {
  const std::string local = ProgramFolder("local", "127.0.0.1", "LOCAL");
  const Press refused = RunUpdater(local, {"--at-server"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.log, "");
  EXPECT_NE(refused.errors.find("--at-server needs a TCP/IP server"), std::string::npos)
      << refused.errors;
}

}  // namespace
}  // namespace ff::net_test
