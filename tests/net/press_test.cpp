// The whole 4.00 -> 4.45 press as an operator runs it (zelvan-updater
// --cli in its program folder): over TCP/IP against a zelvan-server, and
// single-user on a copy of the same database. Same log, same database.
#include <filesystem>
#include <fstream>

#include "ff/dictionary/result.h"
#include "ff/engine/engine.h"
#include "tests/net/net_fixture.h"
#include "tools/sample/sample.h"

namespace ff::net_test {
namespace {

namespace fs = std::filesystem;

struct Press {
  int status = -1;
  std::string log;
};

class PressOverNetworkTest : public NetTest {
 protected:
  // A program folder holding the updater and its Vezedovo.ini.
  std::string ProgramFolder(const std::string& name, const std::string& host,
                            const std::string& protocol) {
    const std::string folder = dir_ + "/" + name + "/";
    fs::create_directories(folder + "data");
    fs::copy_file(ZELVAN_UPDATER_PATH, folder + "zelvan-updater");
    std::ofstream(folder + "Vezedovo.ini")
        << "[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=" << host
        << "\nAliasName=0001\nProtocol=" << protocol << "\n";
    return folder;
  }

  Press Run(const std::string& folder) {
    Press press;
    press.status =
        RunProgram(folder + "zelvan-updater", {"--cli"}, folder + "stderr.txt", &press.log);
    return press;
  }

  // Every table's dictionary and rows, as text.
  static std::string Contents(const std::string& file) {
    ServerConfig config;
    config.aliases["db"] = file;
    auto engine = CreateEngine(config);
    DatabaseId db = 0;
    Must(engine->OpenDatabase("db", &db), "open " + file);
    std::vector<std::string> tables;
    Must(engine->ListTables(db, &tables), "list");
    std::string text;
    for (const std::string& table : tables) {
      std::string dictionary;
      Must(engine->GetDictionary(db, table, &dictionary), "dictionary " + table);
      text += "\n" + table + " " + std::to_string(dictionary.size()) + ":" + dictionary;
      for (const Row& row : ReadAll(*engine, db, table)) {
        text += "\n" + std::to_string(row.rowId);
        for (const Value& v : row.values)
          text += "|" + std::to_string(v.index()) + ":" +
                  std::visit([](const auto& x) { return Text(x); }, v);
      }
    }
    return text;
  }
  static std::string Text(std::monostate) { return {}; }
  static std::string Text(bool b) { return b ? "1" : "0"; }
  static std::string Text(std::int64_t i) { return std::to_string(i); }
  static std::string Text(double d) { return std::to_string(d); }
  static std::string Text(const std::string& s) { return s; }
};

TEST_F(PressOverNetworkTest, SameLogAndSameDatabaseAsTheSingleUserPress) {
  // The server serves data/one.zdb of the fixture's folder as alias 0001.
  fs::remove(config_.aliases["0001"]);
  zelvan::sample::CreateSample4_00(config_.aliases["0001"], {.rows = 200});
  const std::string local = ProgramFolder("local", "127.0.0.1", "LOCAL");
  fs::copy_file(config_.aliases["0001"], local + "data/0001.zdb");
  std::ofstream(local + "zelvan-server.ini")
      << "[Server]\nName=ACC\n[Aliases]\n0001=data/0001.zdb\n";

  StartServer();
  const std::string remote = ProgramFolder("tcp", server().address(), "TCPIP");
  const Press overNetwork = Run(remote);
  const Press singleUser = Run(local);
  EXPECT_EQ(server().Stop(), 0);

  EXPECT_EQ(singleUser.status, 0) << singleUser.log;
  EXPECT_EQ(overNetwork.status, 0) << overNetwork.log;
  EXPECT_NE(singleUser.log.find("Přechod na 4.45 dokončen úspěšně"), std::string::npos)
      << singleUser.log;
  EXPECT_EQ(overNetwork.log, singleUser.log);
  EXPECT_TRUE(LogShows(R"(^\S+ INFO task \d+ finished with result 0)")) << ServerLog();
  EXPECT_EQ(Contents(config_.aliases["0001"]), Contents(local + "data/0001.zdb"));
}

}  // namespace
}  // namespace ff::net_test
