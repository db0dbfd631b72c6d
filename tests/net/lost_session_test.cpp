// A session whose client is gone stops its work at once: the index build
// its unit runs is cancelled and rolled back, and its press hold goes
// within a second of the loss, whatever the table's size: a server's
// session on both storages, a killed single-user press on PostgreSQL. A
// press that arrives meanwhile waits for that hold, as --wait allows.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <regex>
#include <thread>

#include "ff/dictionary/result.h"
#include "ff/engine/lock_file.h"
#include "ff/pg/pg_connection.h"
#include "ff/pg/pg_session.h"
#include "ff/routing/engine.h"
#include "tests/ff_engine/storage_under_test.h"
#include "tests/net/net_fixture.h"
#include "tools/sample/sample.h"

namespace ff::net_test {
namespace {

using test::ScratchStorage;
using test::Storage;

class LostSessionTest : public NetTest {
 protected:
  // Alias 0001 is a new database in `storage` (a 4.00 sample with
  // `sample`) whose table NUM0001 holds a million rows: building an index
  // on it takes seconds.
  void ServeLargeTable(const ScratchStorage& storage, Storage kind, bool sample = false) {
    if (sample)
      zelvan::sample::CreateSample4_00(storage.location(), {.rows = 20});
    else
      Must(kind == Storage::Sqlite ? CreateDatabaseFile(storage.location())
                                   : pg::CreateDatabase(storage.location()),
           "create");
    std::ofstream(configPath_) << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n0001="
                               << storage.location() << "\n";
    Must(LoadServerConfig(configPath_, &config_), configPath_);
    const std::shared_ptr<Service> engine = LocalEngine();
    DatabaseId db = 0;
    Must(engine->OpenDatabase("0001", &db), "open");
    Must(engine->CreateTable(db, "NUM0001", NumberedDictionary().Encode()), "create table");
    FillNumbered(*engine, db, "NUM0001", 0, 1'000'000);
  }
  // Holds the press of `db` as `me`, begins a unit and starts building a
  // case-insensitive index on NUM0001.A in it.
  static TaskId StartIndexBuild(Service& service, DatabaseId db,
                                const PressHolder& me = Holder("lost")) {
    PressHolder held;
    Must(service.HoldPress(db, me, &held), "HoldPress");
    Must(service.BeginUnit(db), "BeginUnit");
    DataDictionary indexed = NumberedDictionary();
    indexed.AddIndex({.name = "AX", .keyFields = {0}, .caseInsensitive = true});
    TaskId task = -1;
    Must(service.Restructure(db, "NUM0001", indexed.Encode(), {}, &task), "Restructure");
    return task;
  }
  // Holds the press of `db` within a second of `lostAt`; NUM0001 is as it
  // was before the index build.
  static void ExpectHeldWithinASecondAndRolledBack(Service& service, DatabaseId db,
                                                  std::chrono::steady_clock::time_point lostAt) {
    PressHolder held;
    Status hold;
    do {
      hold = service.HoldPress(db, Holder("next"), &held);
    } while (hold == kErrPressHeld &&
             std::chrono::steady_clock::now() - lostAt < std::chrono::seconds(1));
    EXPECT_EQ(hold, kOk) << "held by " << held.host << " one second after its client was lost";
    std::string stream;
    Must(service.GetDictionary(db, "NUM0001", &stream), "GetDictionary");
    EXPECT_TRUE(DataDictionary::Decode(stream).SameLayout(NumberedDictionary()));
  }
  static PressHolder Holder(const char* host) {
    return PressHolder{host, 1, static_cast<std::int64_t>(std::time(nullptr))};
  }
};

class LostServerSessionTest : public LostSessionTest,
                              public ::testing::WithParamInterface<Storage> {};

TEST_P(LostServerSessionTest, IndexBuildOfALostSessionStopsAndItsHoldGoesWithinASecond) {
  ScratchStorage storage(GetParam(), dir_, "big");
  ServeLargeTable(storage, GetParam());
  StartServer({});
  Client lost = Connect();
  const TaskId task = StartIndexBuild(*lost.service, lost.db);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  TaskStatus status;
  Must(lost->GetTaskStatus(task, &status), "GetTaskStatus");
  ASSERT_FALSE(status.finished) << "the index build ended before the client was lost";

  lost = {};  // the connection's stream ends, as when the client is killed
  const auto lostAt = std::chrono::steady_clock::now();
  const Client next = Connect();
  ExpectHeldWithinASecondAndRolledBack(*next.service, next.db, lostAt);
}

// A press started right after the press before it was killed mid index
// build finds the hold still there while the server ends that session: it
// says so and waits for it, or with --wait 0 is refused at once, naming
// the holder. The killed press is a process of its own, holding the press
// over TCP/IP as itself, with a call in flight that waits for the build:
// its session ends only once that call returns.
TEST_P(LostServerSessionTest, PressRightAfterTheKillWaitsForTheEndingHold) {
  ScratchStorage storage(GetParam(), dir_, "big");
  ServeLargeTable(storage, GetParam(), true);
  StartServer({});
  const std::string folder = ProgramFolder("next", server().address(), "TCPIP");
  const std::string holder = "\\(host " + ThisProcess().host + ", pid HOLDER\\)";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // regular expression; HOLDER stands for the killed press's pid
  } cases[] = {
      {{"--wait", "0", "--no-backup"},
       2,
       "^another press holds 0001 since \\S+ " + holder +
           "; its session is being ended\n[^\n]+\n$"},
      {{"--no-backup"},
       0,
       "^zelvan-updater: the press on 0001 is held by a session that is being ended " + holder +
           "; waiting up to 10 s for it to go\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t killed = fork();
    if (killed == 0) {  // the press to be killed: this process uses no gRPC of its own
      close(ready[0]);
      try {
        const Client client = Connect();
        bool held = true;  // by the press killed before, until its session is gone
        PressHolder holder;
        while (client->PressStatus(client.db, &held, &holder) == kOk && held)
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        StartIndexBuild(*client.service, client.db, ThisProcess());
        std::int64_t rows = 0;
        if (write(ready[1], "+", 1) == 1) (void)client->CountRows(client.db, "NUM0001", &rows);
        for (;;) pause();
      } catch (...) {
      }
      _exit(1);
    }
    close(ready[1]);
    char started = 0;
    const bool building = read(ready[0], &started, 1) == 1;
    close(ready[0]);
    if (building) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    ASSERT_TRUE(building) << "the killed press never started its index build";

    const Press next = RunUpdater(folder, c.args);
    EXPECT_EQ(next.status, c.status) << next.errors;
    const std::string err = std::regex_replace(c.err, std::regex("HOLDER"), std::to_string(killed));
    EXPECT_TRUE(std::regex_search(next.errors, std::regex(err))) << next.errors;
  }
  const Client after = Connect();
  std::string stream;
  Must(after->GetDictionary(after.db, "NUM0001", &stream), "GetDictionary");
  EXPECT_TRUE(DataDictionary::Decode(stream).SameLayout(NumberedDictionary()));
}

INSTANTIATE_TEST_SUITE_P(Storages, LostServerSessionTest,
                         ::testing::Values(Storage::Sqlite, Storage::Postgres), test::StorageName);

// A single-user press on PostgreSQL killed (SIGKILL) mid-index-build: its
// backend ends the statement soon after, and the press hold goes with it.
using PostgresLostPressTest = LostSessionTest;

TEST_F(PostgresLostPressTest, KilledMidIndexBuildItsHoldGoesWithinASecond) {
  ScratchStorage storage(Storage::Postgres, dir_, "big");
  ServeLargeTable(storage, Storage::Postgres);
  const auto cluster = pg::Connection::Open(test::TestClusterUri());
  const auto indexBuilds = [&] {
    return std::stoi(std::string(
        cluster
            ->Exec("SELECT count(*) FROM pg_stat_activity WHERE query ILIKE 'CREATE INDEX%' "
                   "AND state = 'active'")
            .Text(0, 0)));
  };
  const pid_t child = fork();
  if (child == 0) {  // the press, in a process of its own: PostgreSQL only, no gRPC
    const std::shared_ptr<Service> engine = LocalEngine();
    DatabaseId db = 0;
    if (!engine->OpenDatabase("0001", &db).ok()) _exit(1);
    TaskStatus status;
    const TaskId task = StartIndexBuild(*engine, db);
    while (engine->GetTaskStatus(task, &status).ok() && !status.finished)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    _exit(0);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (indexBuilds() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(indexBuilds(), 0) << "the index build never started";
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const auto lostAt = std::chrono::steady_clock::now();
  const std::shared_ptr<Service> engine = LocalEngine();
  DatabaseId db = 0;
  Must(engine->OpenDatabase("0001", &db), "open");
  ExpectHeldWithinASecondAndRolledBack(*engine, db, lostAt);
}

}  // namespace
}  // namespace ff::net_test
