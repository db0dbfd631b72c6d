// The whole 4.00 -> 4.45 press on a PostgreSQL alias, as an operator runs
// it (zelvan-updater --cli): single-user and over TCP/IP against a
// zelvan-server, each on its own schema of the test cluster. The same log
// as the press of the same sample in a SQLite file, and the same layout
// and rows; a press killed mid-way finishes on the next press with nothing
// doubled.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/ff_engine/storage_under_test.h"
#include "tests/net/net_fixture.h"
#include "tools/sample/sample.h"

namespace ff::net_test {
namespace {

using test::ScratchStorage;
using test::Storage;

constexpr const char* kFinished = "Přechod na 4.45 dokončen úspěšně";

class PostgresPressTest : public NetTest {
 protected:
  // A 4.00 sample with `rows` rows in a schema of its own.
  std::unique_ptr<ScratchStorage> Sample(const std::string& name, std::int64_t rows) {
    auto storage = std::make_unique<ScratchStorage>(Storage::Postgres, dir_, name);
    zelvan::sample::CreateSample4_00(storage->location(), {.rows = rows});
    return storage;
  }
  // A single-user program folder whose alias 0001 is `value`.
  std::string LocalFolder(const std::string& name, const std::string& value) {
    const std::string folder = ProgramFolder(name, "127.0.0.1", "LOCAL");
    std::ofstream(folder + "zelvan-server.ini") << "[Server]\nName=ACC\n[Aliases]\n0001=" << value
                                                << "\n";
    return folder;
  }
  // The server's alias 0001 becomes `value`.
  void ServeAs0001(const std::string& value) {
    std::ofstream(configPath_) << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n0001=" << value
                               << "\n";
  }
};

TEST_F(PostgresPressTest, GivesTheSameLogAndDatabaseAsOnSqlite) {
  const auto singleUser = Sample("single", 200);
  const auto overNetwork = Sample("tcp", 200);
  const std::string file = dir_ + "/data/sqlite.zdb";
  zelvan::sample::CreateSample4_00(file, {.rows = 200});

  const Press onSqlite = RunUpdater(LocalFolder("sqlite", file));
  const std::string pgFolder = LocalFolder("pg", singleUser->location());
  const Press local = RunUpdater(pgFolder);
  ServeAs0001(overNetwork->location());
  StartServer();
  const Press remote = RunUpdater(ProgramFolder("tcp", server().address(), "TCPIP"));
  EXPECT_EQ(server().Stop(), 0);

  ASSERT_EQ(onSqlite.status, 0) << onSqlite.log << onSqlite.errors;
  EXPECT_NE(onSqlite.log.find(kFinished), std::string::npos) << onSqlite.log;
  EXPECT_EQ(local.status, 0) << local.errors;
  EXPECT_EQ(remote.status, 0) << remote.errors;
  EXPECT_EQ(local.log, onSqlite.log);
  EXPECT_EQ(remote.log, onSqlite.log);
  // The backup before the first change: a pg_dump archive beside the configuration.
  int dumps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pgFolder + "backups")) {
    std::ifstream in(entry.path());
    std::string magic(5, '\0');
    in.read(magic.data(), 5);
    EXPECT_EQ(magic, "PGDMP") << entry.path();
    EXPECT_EQ(entry.path().extension(), ".pgdump");
    ++dumps;
  }
  EXPECT_EQ(dumps, 1);
  const std::string expected = DatabaseText(file);
  EXPECT_EQ(DatabaseText(singleUser->location()), expected);
  EXPECT_EQ(DatabaseText(overNetwork->location()), expected);
}

// The press next to the data on a PostgreSQL alias: the log, the summary
// and the database of a press from the client.
TEST_F(PostgresPressTest, PressedAtTheServerAsByTheClient) {
  const auto there = Sample("there", 200);
  const auto here = Sample("here", 200);
  std::ofstream(configPath_) << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n0001="
                             << there->location() << "\n0002=" << here->location() << "\n";
  StartServer();
  const std::string folder = ProgramFolder("tcp", server().address(), "TCPIP");
  const Press atServer = RunUpdater(folder, {"--at-server", "--alias", "0001", "--json"});
  const Press client = RunUpdater(folder, {"--alias", "0002", "--json"});
  EXPECT_EQ(server().Stop(), 0);
  ASSERT_EQ(atServer.status, 0) << atServer.errors;
  ASSERT_EQ(client.status, 0) << client.errors;
  nlohmann::json pressedThere = nlohmann::json::parse(atServer.log);
  nlohmann::json pressedHere = nlohmann::json::parse(client.log);
  // Each its own backup, taken on the server.
  for (nlohmann::json* summary : {&pressedThere, &pressedHere}) {
    EXPECT_TRUE((*summary)["backup"].get<std::string>().ends_with(".pgdump")) << *summary;
    summary->erase("backup");
    summary->erase("duration_s");
  }
  EXPECT_EQ(pressedThere, pressedHere);
  EXPECT_EQ(pressedThere["outcome"], "completed");
  EXPECT_EQ(DatabaseText(there->location()), DatabaseText(here->location()));
}

// zelvan-updater --cli in `folder`, killed (SIGKILL) once its log shows
// `line`; what it wrote until then.
std::string KillPressAt(const std::string& folder, const std::string& line) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(out[0]);
    const std::string program = folder + "zelvan-updater";
    execl(program.c_str(), program.c_str(), "--cli", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string log;
  char buffer[4096];
  for (ssize_t n; log.find(line + "\n") == std::string::npos &&
                  (n = read(out[0], buffer, sizeof buffer)) > 0;)
    log.append(buffer, static_cast<std::size_t>(n));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(out[0]);
  return log;
}

TEST_F(PostgresPressTest, KilledMidWayFinishesOnTheNextPressWithNothingDoubled) {
  const auto reference = Sample("reference", 20000);
  const auto killed = Sample("killed", 20000);
  const Press whole = RunUpdater(LocalFolder("reference", reference->location()));
  ASSERT_EQ(whole.status, 0) << whole.errors;

  // Killed when the press has run half of its log.
  std::vector<std::string> lines;
  std::istringstream in(whole.log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::string folder = LocalFolder("killed", killed->location());
  const std::string before = KillPressAt(folder, lines[lines.size() / 2]);
  ASSERT_NE(before.find(lines[lines.size() / 2]), std::string::npos) << before;
  ASSERT_EQ(before.find(kFinished), std::string::npos) << "the press ended before the kill";

  const Press again = RunUpdater(folder);
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_NE(again.log.find(kFinished), std::string::npos) << again.log;
  EXPECT_EQ(DatabaseText(killed->location()), DatabaseText(reference->location()));
}

}  // namespace
}  // namespace ff::net_test
