// A session whose client is gone stops its work at once: the index build
// its unit runs is cancelled and rolled back, and its press hold goes
// within a second of the loss, whatever the table's size: a server's
// session on both storages, a killed single-user press on PostgreSQL.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include "ff/dictionary/result.h"
#include "ff/engine/engine.h"
#include "ff/pg/pg_connection.h"
#include "ff/pg/pg_session.h"
#include "tests/ff_engine/storage_under_test.h"
#include "tests/net/net_fixture.h"

namespace ff::net_test {
namespace {

using test::ScratchStorage;
using test::Storage;

class LostSessionTest : public NetTest {
 protected:
  // Alias 0001 is a new database in `storage` whose table NUM0001 holds a
  // million rows: building an index on it takes seconds.
  void ServeLargeTable(const ScratchStorage& storage, Storage kind) {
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
  // Holds the press of `db`, begins a unit and starts building a
  // case-insensitive index on NUM0001.A in it.
  static TaskId StartIndexBuild(Service& service, DatabaseId db) {
    PressHolder held;
    Must(service.HoldPress(db, Holder("lost"), &held), "HoldPress");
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
