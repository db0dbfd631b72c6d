// The whole 4.00 -> 4.45 press as an operator runs it (zelvan-updater
// --cli in its program folder): over TCP/IP against a zelvan-server, and
// single-user on a copy of the same database. Same log, same database.
// A rehearsal runs on a snapshot the server takes: the same log again, and
// nothing left on the server however the rehearsal ends.
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "ff/dictionary/result.h"
#include "ff/engine/lock_file.h"
#include "ff/routing/engine.h"
#include "tests/net/net_fixture.h"
#include "tests/support/running.h"
#include "tools/sample/sample.h"

namespace ff::net_test {
namespace {

namespace fs = std::filesystem;
using zelvan::testing::ReadFile;

std::string ThisHost() { return ThisProcess().host; }
std::string ThisUser() { return getpwuid(getuid())->pw_name; }

class PressOverNetworkTest : public NetTest {
 protected:
  // zelvan-db with `args`: its exit status and output; stderr in db.log.
  Press Db(const std::vector<std::string>& args) {
    Press run;
    run.status = RunProgram(ZELVAN_DB_PATH, args, dir_ + "/db.log", &run.log);
    return run;
  }

  // The server's temporary folder: a snapshot is a file there that no name
  // reaches. Set before the server starts.
  std::string ServerTemporaryFolder() {
    const std::string tmp = dir_ + "/tmp/";
    std::filesystem::create_directories(tmp);
    const char* before = getenv("TMPDIR");
    previousTmpdir_ = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("TMPDIR", tmp.c_str(), 1);
    return tmp;
  }
  void TearDown() override {
    if (!previousTmpdir_) unsetenv("TMPDIR");
    else setenv("TMPDIR", previousTmpdir_->c_str(), 1);
  }

  // Names, sizes and times of the files in the server's data folder.
  auto DataFolder() const { return zelvan::testing::FilesUnder(dir_ + "/data"); }

  // Alias 0001's file replaced by a 4.00 sample with `rows` rows.
  std::string ServedSample(std::int64_t rows) {
    const std::string database = config_.aliases["0001"];
    fs::remove(database);
    zelvan::sample::CreateSample4_00(database, {.rows = rows});
    return database;
  }

  // Waits a few seconds at most until the server has no file open in `folder`.
  bool ServerLetGoOf(const std::string& folder) const {
    for (int i = 0; i < 500; ++i) {
      if (zelvan::testing::OpenFilesIn(server_->pid(), folder).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::optional<std::string> previousTmpdir_;
};

TEST_F(PressOverNetworkTest, SameLogAndSameDatabaseAsTheSingleUserPress) {
  // The server serves data/one.zdb of the fixture's folder as alias 0001.
  ServedSample(200);
  const std::string local = ProgramFolder("local", "127.0.0.1", "LOCAL");
  fs::copy_file(config_.aliases["0001"], local + "data/0001.zdb");
  std::ofstream(local + "zelvan-server.ini")
      << "[Server]\nName=ACC\n[Aliases]\n0001=data/0001.zdb\n";

  StartServer();
  const std::string remote = ProgramFolder("tcp", server().address(), "TCPIP");
  const Press overNetwork = RunUpdater(remote);
  const Press singleUser = RunUpdater(local);
  EXPECT_EQ(server().Stop(), 0);

  EXPECT_EQ(singleUser.status, 0) << singleUser.log;
  EXPECT_EQ(overNetwork.status, 0) << overNetwork.log;
  EXPECT_NE(singleUser.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos)
      << singleUser.log;
  EXPECT_EQ(overNetwork.log, singleUser.log);
  EXPECT_TRUE(LogShows(R"(^\S+ INFO task \d+ finished with result 0)")) << ServerLog();
  EXPECT_EQ(DatabaseText(config_.aliases["0001"]), DatabaseText(local + "data/0001.zdb"));
}

// Vezedovo.ini selects the single-user protocol, as ./run.sh writes it: a
// --server with a host is refused until --protocol tcpip chooses the
// network, and then the served file is pressed while the local one, of the
// same alias, stays as it was.
TEST_F(PressOverNetworkTest, AServerWithAHostReachesItOnlyOverTcpIp) {
  ServedSample(200);
  const std::string local = ProgramFolder("local", "127.0.0.1", "LOCAL");
  fs::copy_file(config_.aliases["0001"], local + "data/0001.zdb");
  std::ofstream(local + "zelvan-server.ini")
      << "[Server]\nName=ACC\n[Aliases]\n0001=data/0001.zdb\n";
  const std::string untouched = DatabaseText(local + "data/0001.zdb");

  StartServer();
  const Press refused = RunUpdater(local, {"--server", ServerName()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.log, "");
  EXPECT_NE(refused.errors.find("add --protocol tcpip"), std::string::npos) << refused.errors;

  const Press press = RunUpdater(local, {"--protocol", "tcpip", "--server", ServerName()});
  EXPECT_EQ(press.status, 0) << press.errors;
  EXPECT_NE(press.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos) << press.log;
  EXPECT_NE(press.errors.find("zelvan-updater: pressing protocol TCP/IP, server \"ACC\" at " +
                              server().address() + ", alias \"0001\""),
            std::string::npos)
      << press.errors;
  EXPECT_EQ(server().Stop(), 0);
  EXPECT_NE(DatabaseText(config_.aliases["0001"]), untouched);
  EXPECT_EQ(DatabaseText(local + "data/0001.zdb"), untouched);
}

// SIGTERM to a press over TCP/IP mid-step: the server rolls the step back
// (its running restructure cancelled) and ends the hold; the line says so.
TEST_F(PressOverNetworkTest, ASignalMidStepRollsTheStepBackOnTheServer) {
  const std::string database = config_.aliases["0001"];
  fs::remove(database);
  // The step from 4.23 copies its large table in batches: with these rows
  // it runs for a good while after its start line.
  ASSERT_EQ(Db({"create", database, "--release", "4.23", "--rows", "20000"}).status, 0)
      << ReadFile(dir_ + "/db.log");
  const std::string before = DatabaseText(database);

  StartServer();
  const std::string folder = ProgramFolder("tcp", server().address(), "TCPIP");
  const std::string log = folder + "press.log";
  {
    zelvan::testing::Running press(folder + "zelvan-updater",
                                   {"--cli", "--no-backup", "--log-file", log},
                                   folder + "stderr.txt");
    ASSERT_TRUE(zelvan::testing::WaitForFileText(log, "Verze 4.23 nalezena.\n")) << ReadFile(log);
    press.Signal(SIGTERM);
    EXPECT_EQ(press.Wait(), 128 + SIGTERM);
  }
  const std::string err = ReadFile(folder + "stderr.txt");
  EXPECT_TRUE(err.ends_with("zelvan-updater: interrupted by SIGTERM: step 4.23 -> 4.24 rolled "
                            "back; the database holds release 4.23\n"))
      << err;
  const Press status = Db({"status", "--server", ServerName(), "--alias", "0001"});
  EXPECT_TRUE(status.log.starts_with("Release: 4.23\n")) << status.log;
  EXPECT_NE(status.log.find("\nPress held: no\n"), std::string::npos) << status.log;
  EXPECT_EQ(server().Stop(), 0);
  EXPECT_EQ(DatabaseText(database), before) << "the rolled-back step left a trace";
}

// SIGTERM to the server while it writes a press's backup (held half-way by
// the testing server until it stops): the backup ends without a trace, the
// press ends before its first change with the cause a refused step gives,
// the server stops, and a later press runs as if none had been tried.
TEST_F(PressOverNetworkTest, AServerStoppedDuringTheBackupEndsThePressBeforeAnyChange) {
  const std::string database = ServedSample(200);
  const auto before = DataFolder();
  StartServer();
  {
    RawSession faults(server().address(), "0002");
    ::zelvan::wire::InjectFaultRequest hold;
    hold.set_session(faults.id);
    hold.set_point(::zelvan::wire::FAULT_BACKUP_HOLD);
    ASSERT_EQ(faults.Send(&RawSession::Stub::InjectFault, hold), kOk);
  }
  const int port = server().port();
  const std::string folder = ProgramFolder("tcp", server().address(), "TCPIP");
  const fs::path backups = dir_ + "/data/backups";
  const auto writing = [&] {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(backups, ignored))
      if (entry.path().extension() == ".partial") return true;
    return false;
  };
  {
    zelvan::testing::Running press(folder + "zelvan-updater", {"--cli"}, folder + "stderr.txt");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!writing() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(writing()) << "no backup being written; " << ReadFile(folder + "stderr.txt");
    EXPECT_EQ(server().Stop(), 0);
    EXPECT_EQ(press.Wait(), 2);
    EXPECT_EQ(press.out(), "Aktualní verze je 4.00\n");
  }
  const std::string err = ReadFile(folder + "stderr.txt");
  EXPECT_NE(err.find("\nBacking up alias \"0001\" before the press: the server is stopping"),
            std::string::npos)
      << err;
  EXPECT_TRUE(LogShows(R"(^\S+ INFO backup not written: the server is stopping$)")) << ServerLog();
  EXPECT_EQ(DataFolder(), before) << "the stopped backup left a trace";
  EXPECT_TRUE(Db({"status", database}).log.starts_with("Release: 4.00\nSteps pending: 45"));

  StartServer({"--allow-fault-injection"}, port);
  const Press again = RunUpdater(folder);
  EXPECT_EQ(again.status, 0) << ReadFile(folder + "stderr.txt");
  EXPECT_NE(again.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos) << again.log;
  EXPECT_EQ(server().Stop(), 0);
}

TEST_F(PressOverNetworkTest, RehearsalForetellsThePressAndChangesNothingOnTheServer) {
  const std::string database = ServedSample(200);
  const std::string tmp = ServerTemporaryFolder();
  const auto before = DataFolder();
  const std::string contents = DatabaseText(database);

  StartServer();
  const std::string folder = ProgramFolder("tcp", server().address(), "TCPIP");
  const Press rehearsal = RunUpdater(folder, {"--rehearse"});
  EXPECT_EQ(rehearsal.status, 0) << ReadFile(folder + "stderr.txt");
  EXPECT_TRUE(LogShows("disconnected")) << ServerLog();
  EXPECT_TRUE(ServerLetGoOf(tmp)) << "the snapshot outlived the session";
  EXPECT_EQ(server().Stop(), 0);
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_EQ(DataFolder(), before) << "the rehearsal left a trace";
  EXPECT_EQ(DatabaseText(database), contents);

  // The press then logs what the rehearsal did, with the backup taken on
  // the server's side; status and history read through the server.
  StartServer();
  const Press press = RunUpdater(folder, {"--server", ServerName()});
  EXPECT_EQ(press.status, 0) << ReadFile(folder + "stderr.txt");
  EXPECT_NE(press.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos) << press.log;
  EXPECT_EQ(press.log, rehearsal.log);
  std::vector<std::string> backups;
  for (const auto& entry : fs::directory_iterator(dir_ + "/data/backups"))
    backups.push_back(entry.path().string());
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(fs::path(backups[0]).filename().string().starts_with("one.zdb-4.00-"));

  const std::vector<std::string> served = {"--server", ServerName(), "--alias", "0001"};
  std::vector<std::string> args = {"status"};
  args.insert(args.end(), served.begin(), served.end());
  const Press status = Db(args);
  EXPECT_EQ(status.status, 0) << ReadFile(dir_ + "/db.log");
  EXPECT_TRUE(status.log.starts_with("Release: 4.45\nSteps pending: 0\nLast press: ")) << status.log;
  EXPECT_TRUE(status.log.ends_with(", from 4.00 to 4.45, stamped (host " + ThisHost() +
                                   ", user " + ThisUser() + ", updater 1.14)\nPress held: no\n"))
      << status.log;
  args = {"history", "--json"};
  args.insert(args.end(), served.begin(), served.end());
  const nlohmann::json history = nlohmann::json::parse(Db(args).log);
  ASSERT_EQ(history.size(), 45u);
  for (const auto& step : history) EXPECT_EQ(step["outcome"], "stamped");

  // No restore while the server serves the file.
  const Press restore = Db({"restore", backups[0], database});
  EXPECT_EQ(restore.status, 2);
  EXPECT_NE(ReadFile(dir_ + "/db.log").find(database + " is held by a zelvan-server (host " +
                                            ThisHost() + ", pid " +
                                            std::to_string(server().pid()) + ") since "),
            std::string::npos)
      << ReadFile(dir_ + "/db.log");
  EXPECT_EQ(server().Stop(), 0);
  EXPECT_TRUE(Db({"status", database}).log.starts_with("Release: 4.45\n"));
}

// info, verify and status of a database a server serves: through the
// server, the same as from the file once the server has stopped; from the
// file while it serves, a refusal that names the way through the server.
TEST_F(PressOverNetworkTest, ReadingCommandsReachAServedDatabaseThroughItsServer) {
  const std::string database = ServedSample(20);
  const std::vector<std::vector<std::string>> commands = {
      {"info"}, {"info", "--json"}, {"verify"}, {"status", "--json"}};
  StartServer();
  std::vector<Press> served;
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front());
    std::vector<std::string> args = command;
    args.push_back(database);
    std::ofstream(dir_ + "/db.log", std::ios::trunc).close();
    const Press refused = Db(args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(ReadFile(dir_ + "/db.log").find("; read it through the server: --server "
                                              "NAME@HOST[:PORT] --alias ALIAS\n"),
              std::string::npos)
        << ReadFile(dir_ + "/db.log");
    args = command;
    args.insert(args.end(), {"--server", ServerName(), "--alias", "0001"});
    served.push_back(Db(args));
  }
  EXPECT_EQ(server().Stop(), 0);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(commands[i].front());
    std::vector<std::string> args = commands[i];
    args.push_back(database);
    const Press file = Db(args);
    EXPECT_EQ(served[i].status, file.status);
    EXPECT_EQ(served[i].log, file.log);
    EXPECT_FALSE(file.log.empty());
  }
  // A 4.00 sample lacks what the chain adds: verify finds it either way.
  EXPECT_EQ(served[2].status, 1);
}

TEST_F(PressOverNetworkTest, ARehearsalKilledMidWayLeavesNothingOnTheServer) {
  const std::string database = ServedSample(10000);
  const std::string tmp = ServerTemporaryFolder();
  const auto before = DataFolder();
  StartServer();
  const std::string folder = ProgramFolder("tcp", server().address(), "TCPIP");
  {
    zelvan::testing::Running rehearsal(folder + "zelvan-updater", {"--cli", "--rehearse"},
                                       folder + "stderr.txt");
    ASSERT_TRUE(rehearsal.WaitFor("Verze 4.05 nalezena.\n")) << rehearsal.out();
    rehearsal.Freeze();
    const std::vector<std::string> open = zelvan::testing::OpenFilesIn(server().pid(), tmp);
    EXPECT_FALSE(open.empty()) << "no snapshot in " << tmp;
    for (const std::string& file : open) EXPECT_TRUE(file.ends_with(" (deleted)")) << file;
    rehearsal.Kill();
  }
  EXPECT_TRUE(LogShows("disconnected ")) << ServerLog();
  EXPECT_TRUE(ServerLetGoOf(tmp)) << "the snapshot outlived the session";
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_EQ(server().Stop(), 0);
  EXPECT_EQ(DataFolder(), before);
  EXPECT_TRUE(Db({"status", database}).log.starts_with("Release: 4.00\n"));
}

}  // namespace
}  // namespace ff::net_test
