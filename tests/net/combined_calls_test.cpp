// Calls the TCP/IP transport sends as one answer as their parts called in
// turn: a task's start brings its first status, a step's history record
// travels with its commit, and a session that has just answered keeps its
// handshake without a call.
#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "ff/client/tcp_transport.h"
#include "ff/dictionary/result.h"
#include "ff/routing/engine.h"
#include "tests/net/net_fixture.h"

namespace ff::net_test {
namespace {

class CombinedCallsTest : public NetTest {};

TEST_F(CombinedCallsTest, ATaskStartBringsItsFirstStatus) {
  StartServer({});
  const Client client = Connect();
  Must(client->CreateTable(client.db, "NUM0001", NumberedDictionary().Encode()), "create");
  FillNumbered(*client.service, client.db, "NUM0001", 0, 200);
  TaskId task = -1;
  Must(client->Restructure(client.db, "NUM0001", NumberedWithLeadingField().Encode(),
                           {"A=A", "B=B", "C=C"}, &task),
       "restructure");
  const std::int64_t before = TcpRoundTrips();
  TaskStatus first;
  Must(client->GetTaskStatus(task, &first), "first status");
  EXPECT_EQ(TcpRoundTrips(), before) << "the first status query went to the server";
  const TaskStatus last = first.finished ? first : WaitTask(*client.service, task);
  EXPECT_TRUE(last.finished);
  EXPECT_EQ(last.result, kOk);
  EXPECT_EQ(last.rowsTotal, 200);
  EXPECT_EQ(ReadAll(*client.service, client.db, "NUM0001").size(), 200u);
  // The server logs the task's end however the client learnt of it.
  EXPECT_TRUE(LogShows("task " + std::to_string(task) + " finished with result 0"));
  // A later query of the finished task asks the server again.
  const std::int64_t beforeAgain = TcpRoundTrips();
  TaskStatus again;
  Must(client->GetTaskStatus(task, &again), "status again");
  EXPECT_EQ(TcpRoundTrips(), beforeAgain + 1);
  EXPECT_TRUE(again.finished);
}

// A database file whose history holds `entry` and refuses every record
// after it: a trigger on the history table, laid down while nothing has the
// file open.
void RefuseHistoryAfter(const std::shared_ptr<Service>& engine, const std::string& file,
                        const HistoryEntry& entry) {
  {
    DatabaseId db = 0;
    Must(engine->Handshake("ACC"), "handshake");
    Must(engine->OpenDatabase("0001", &db), "open");
    Must(engine->AppendHistory(db, entry), "first record");
    Must(engine->CloseDatabase(db), "close");
  }
  SQLite::Database db(file, SQLite::OPEN_READWRITE);
  db.exec(
      "CREATE TRIGGER refuse_history BEFORE INSERT ON \"$history\" "
      "BEGIN SELECT RAISE(ABORT, 'history refused'); END;");
}

TEST_F(CombinedCallsTest, ARefusedHistoryRecordLeavesItsUnitOpenAndUncommitted) {
  struct Case {
    const char* what;
    bool network;
  };
  for (const Case c : {Case{"single-user", false}, Case{"TCP/IP", true}}) {
    SCOPED_TRACE(c.what);
    server_.reset();
    const std::string file = config_.aliases["0001"];
    std::filesystem::remove(file);
    Must(CreateDatabaseFile(file), file);
    HistoryEntry entry;
    entry.source = "4.00";
    entry.target = "4.01";
    entry.outcome = "stamped";
    RefuseHistoryAfter(LocalEngine(), file, entry);
    Client client;
    if (c.network) {
      StartServer({});
      client = Connect();
    } else {
      client.service = LocalEngine();
      Must(client->Handshake("ACC"), "handshake");
      Must(client->OpenDatabase("0001", &client.db), "open");
    }
    Must(client->BeginUnit(client.db), "begin");
    Must(client->CreateTable(client.db, "NEW0001", NumberedDictionary().Encode()), "create");
    entry.source = "4.01";
    entry.target = "4.05";
    bool recorded = true;
    const Status committed = client->CommitRecorded(client.db, entry, &recorded);
    EXPECT_FALSE(committed.ok());
    EXPECT_FALSE(recorded);
    // Nothing was committed: the unit is still open and rolls back.
    EXPECT_EQ(client->RollbackUnit(client.db), kOk);
    std::vector<std::string> tables;
    Must(client->ListTables(client.db, &tables), "tables");
    EXPECT_EQ(std::count(tables.begin(), tables.end(), "NEW0001"), 0);
    std::vector<HistoryEntry> history;
    Must(client->ReadHistory(client.db, &history), "history");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].source, "4.00");
  }
}

TEST_F(CombinedCallsTest, AHistoryRecordCommitsWithItsUnit) {
  StartServer({});
  const Client client = Connect();
  Must(client->BeginUnit(client.db), "begin");
  Must(client->CreateTable(client.db, "NEW0001", NumberedDictionary().Encode()), "create");
  HistoryEntry entry;
  entry.source = "4.00";
  entry.target = "4.01";
  entry.outcome = "stamped";
  entry.log = {"Verze 4.00 nalezena."};
  bool recorded = false;
  const std::int64_t before = TcpRoundTrips();
  EXPECT_EQ(client->CommitRecorded(client.db, entry, &recorded), kOk);
  EXPECT_EQ(TcpRoundTrips(), before + 1);
  EXPECT_TRUE(recorded);
  // The unit is over: another session sees both the table and the record.
  const Client other = Connect();
  std::vector<std::string> tables;
  Must(other->ListTables(other.db, &tables), "tables");
  EXPECT_EQ(std::count(tables.begin(), tables.end(), "NEW0001"), 1);
  std::vector<HistoryEntry> history;
  Must(other->ReadHistory(other.db, &history), "history");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].log, entry.log);
  EXPECT_NE(client->RollbackUnit(client.db), kOk) << "a unit still open";
}

TEST_F(CombinedCallsTest, AHandshakeAsksTheServerOnlyAfterAPause) {
  StartServer({});
  const Client client = Connect();
  std::vector<std::string> tables;
  Must(client->ListTables(client.db, &tables), "tables");
  std::int64_t before = TcpRoundTrips();
  Must(client->Handshake("ACC"), "handshake just after a call");
  EXPECT_EQ(TcpRoundTrips(), before);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  before = TcpRoundTrips();
  Must(client->Handshake("ACC"), "handshake after a pause");
  EXPECT_EQ(TcpRoundTrips(), before + 1);
  // A session with a unit open, lost during a pause, fails the handshake.
  Must(client->BeginUnit(client.db), "begin");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int port = server().port();
  server_.reset();
  StartServer({}, port);
  EXPECT_EQ(client->Handshake("ACC"), kErrNotConnected);
}

}  // namespace
}  // namespace ff::net_test
