// Restructure tasks under a server that dies, a client that leaves, a stop
// signal, and two clients working at once, on one database or two.
#include <chrono>
#include <fstream>
#include <thread>

#include "ff/client/tcp_transport.h"
#include "ff/dictionary/result.h"
#include "tests/net/net_fixture.h"

namespace ff::net_test {
namespace {

// Ten copy batches of the engine: a kill lands well inside the copy.
constexpr std::int64_t kLargeRows = 100000;
const std::vector<std::string> kIdentityMap = {"A=A", "B=B", "C=C"};

class TaskSurvivalTest : public NetTest {
 protected:
  // A large table laid down before the server starts.
  void SetUp() override {
    auto engine = LocalEngine();
    DatabaseId db = 0;
    Must(engine->OpenDatabase("0001", &db), "open");
    Must(engine->CreateTable(db, "BIG0001", NumberedDictionary().Encode()), "create");
    FillNumbered(*engine, db, "BIG0001", 0, kLargeRows);
  }

  // Starts the full-copy restructure of BIG0001 and polls until it is under
  // way; the last status seen.
  TaskStatus StartCopyAndWaitUnderWay(const Client& client, TaskId* task) {
    Must(client->Restructure(client.db, "BIG0001", NumberedWithLeadingField().Encode(),
                             kIdentityMap, task),
         "Restructure");
    TaskStatus status;
    do Must(client->GetTaskStatus(*task, &status), "GetTaskStatus");
    while (!status.finished && status.rowsDone == 0);
    return status;
  }

  // BIG0001 holds every row with its values, under either whole layout.
  void ExpectWholeTable(Service& service, DatabaseId db, bool* isNew) {
    std::string stream;
    ASSERT_EQ(service.GetDictionary(db, "BIG0001", &stream), kOk);
    const DataDictionary dict = DataDictionary::Decode(stream);
    *isNew = dict.SameLayout(NumberedWithLeadingField());
    ASSERT_TRUE(*isNew || dict.SameLayout(NumberedDictionary()));
    const std::vector<Row> rows = ReadAll(service, db, "BIG0001");
    ASSERT_EQ(static_cast<std::int64_t>(rows.size()), kLargeRows);
    for (std::int64_t i = 0; i < kLargeRows; ++i) {
      std::vector<Value> values = rows[i].values;
      if (*isNew) {
        ASSERT_TRUE(IsNull(values.front())) << "row " << i;
        values.erase(values.begin());
      }
      ASSERT_EQ(values, NumberedRow(i)) << "row " << i;
    }
  }
};

TEST_F(TaskSurvivalTest, KilledMidCopyTheTableIsWhollyOldOrNewAfterRestart) {
  StartServer();
  const Client client = Connect();
  TaskId task = -1;
  ASSERT_FALSE(StartCopyAndWaitUnderWay(client, &task).finished) << "the copy ended too soon";
  const int port = server().port();
  server().Kill();

  StartServer({}, port);
  // The old connection's session died with the server.
  std::vector<std::string> tables;
  EXPECT_EQ(client->ListTables(client.db, &tables), kErrNotConnected);
  const Client again = Connect();
  bool isNew = false;
  ExpectWholeTable(*again.service, again.db, &isNew);
}

TEST_F(TaskSurvivalTest, TaskRunsToTheEndAfterItsClientDisconnects) {
  StartServer();
  TaskId task = -1;
  {
    const Client leaving = Connect();
    ASSERT_FALSE(StartCopyAndWaitUnderWay(leaving, &task).finished) << "the copy ended too soon";
  }
  ASSERT_TRUE(LogShows("disconnected")) << ServerLog();

  const Client other = Connect();
  EXPECT_EQ(WaitTask(*other.service, task).result, kOk);
  bool isNew = false;
  ExpectWholeTable(*other.service, other.db, &isNew);
  EXPECT_TRUE(isNew);
}

TEST_F(TaskSurvivalTest, StopSignalLetsTheRunningTaskFinish) {
  StartServer();
  TaskId task = -1;
  {
    const Client client = Connect();
    const Client reader = Connect();
    ASSERT_FALSE(StartCopyAndWaitUnderWay(client, &task).finished) << "the copy ended too soon";
    // A call held up behind the task is answered, not cut off.
    std::int64_t count = 0;
    Status counted = kErrUnknown;
    std::thread waiting([&] { counted = reader->CountRows(reader.db, "BIG0001", &count); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well inside the copy
    EXPECT_EQ(server().Stop(), 0);
    waiting.join();
    EXPECT_EQ(counted, kOk);
    EXPECT_EQ(count, kLargeRows);
  }
  EXPECT_NE(ServerLog().find("task " + std::to_string(task) + " finished with result 0"),
            std::string::npos)
      << ServerLog();

  auto engine = LocalEngine();
  DatabaseId db = 0;
  ASSERT_EQ(engine->OpenDatabase("0001", &db), kOk);
  bool isNew = false;
  ExpectWholeTable(*engine, db, &isNew);
  EXPECT_TRUE(isNew);
}

using TwoClientsTest = NetTest;

TEST_F(TwoClientsTest, WorkAtOnceOnDifferentTables) {
  StartServer();
  constexpr std::int64_t kRows = 3000;
  auto work = [&](const std::string& table, std::int64_t first, std::string* failure) {
    try {
      const Client client = Connect();
      Must(client->CreateTable(client.db, table, NumberedDictionary().Encode()), "create");
      for (std::int64_t i = 0; i < kRows; i += 100)
        FillNumbered(*client.service, client.db, table, first + i, 100);
      TaskId task = -1;
      Must(client->Restructure(client.db, table, NumberedWithLeadingField().Encode(), kIdentityMap,
                               &task),
           "restructure");
      Must(Status::FromCode(WaitTask(*client.service, task).result), "task");
      const std::vector<Row> rows = ReadAll(*client.service, client.db, table);
      if (static_cast<std::int64_t>(rows.size()) != kRows) throw std::runtime_error("row count");
      for (std::int64_t i = 0; i < kRows; ++i) {
        std::vector<Value> values = rows[i].values;
        values.erase(values.begin());
        if (values != NumberedRow(first + i)) throw std::runtime_error("row " + std::to_string(i));
      }
    } catch (const std::exception& e) {
      *failure = table + ": " + e.what();
    }
  };
  std::string failureOne, failureTwo;
  std::thread one(work, "ONE0001", 0, &failureOne);
  std::thread two(work, "TWO0001", 1000000, &failureTwo);
  one.join();
  two.join();
  EXPECT_EQ(failureOne, "");
  EXPECT_EQ(failureTwo, "");
}

// The tasks of one database run in the order they were started while a task
// of another database waits for its file (another session's unit of work
// holds its write lock): databases do not wait for each other.
TEST_F(TwoClientsTest, OneDatabasesTasksRunInOrderWhileAnotherDatabasesTaskWaits) {
  StartServer();
  const Client blocker = Connect("0002"), blocked = Connect("0002"), client = Connect("0001");
  Must(blocked->CreateTable(blocked.db, "WAIT0001", NumberedDictionary().Encode()), "create");
  FillNumbered(*blocked.service, blocked.db, "WAIT0001", 0, 10);
  Must(blocker->BeginUnit(blocker.db), "BeginUnit");
  TaskId waiting = -1;
  Must(blocked->Restructure(blocked.db, "WAIT0001", NumberedWithLeadingField().Encode(),
                            kIdentityMap, &waiting),
       "Restructure WAIT0001");

  Must(client->CreateTable(client.db, "ORDR0001", NumberedDictionary().Encode()), "create");
  FillNumbered(*client.service, client.db, "ORDR0001", 0, 10);
  // The second change keeps the first one's field only when it runs second.
  DataDictionary first = NumberedDictionary(), second = NumberedDictionary();
  first.AddField({"X", FieldType::Int32});
  second.AddField({"X", FieldType::Int32});
  second.AddField({"Y", FieldType::Int32});
  TaskId one = -1, two = -1;
  Must(client->Restructure(client.db, "ORDR0001", first.Encode(), kIdentityMap, &one), "first");
  Must(client->Restructure(client.db, "ORDR0001", second.Encode(), kIdentityMap, &two), "second");
  EXPECT_EQ(WaitTask(*client.service, two).result, kOk);
  TaskStatus status;
  Must(client->GetTaskStatus(one, &status), "status of the first");
  EXPECT_TRUE(status.finished);
  EXPECT_EQ(status.result, kOk);
  std::string stream;
  Must(client->GetDictionary(client.db, "ORDR0001", &stream), "dictionary");
  EXPECT_TRUE(DataDictionary::Decode(stream).SameLayout(second));

  Must(blocked->GetTaskStatus(waiting, &status), "status of the waiting task");
  EXPECT_FALSE(status.finished) << "the other database's task did not wait for its file";
  Must(blocker->RollbackUnit(blocker.db), "RollbackUnit");
  EXPECT_EQ(WaitTask(*blocked.service, waiting).result, kOk);
  Must(blocked->GetDictionary(blocked.db, "WAIT0001", &stream), "dictionary");
  EXPECT_TRUE(DataDictionary::Decode(stream).SameLayout(NumberedWithLeadingField()));
}

}  // namespace
}  // namespace ff::net_test
