// Every call over the network answers as the engine answers in-process:
// the same result codes and the same outputs, value kinds included.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ff/client/tcp_transport.h"
#include "ff/dictionary/result.h"
#include "ff/routing/engine.h"
#include "tests/ff_engine/storage_under_test.h"
#include "tests/net/net_fixture.h"

namespace ff::net_test {
namespace {

// Tags a value with its kind, so an integer 1 ("i:1") and a double 1 ("d:1") don't look alike in a
// transcript. Seventeen significant digits are enough to tell any two doubles apart, and the byte
// count ahead of a string exposes a value cut short at an embedded nul.
std::string Show(const Value& v) {
  std::ostringstream out;
  out.precision(17);
  if (IsNull(v)) out << "null";
  if (auto* b = std::get_if<bool>(&v)) out << "b:" << *b;
  if (auto* i = std::get_if<std::int64_t>(&v)) out << "i:" << *i;
  if (auto* d = std::get_if<double>(&v)) out << "d:" << *d;
  if (auto* s = std::get_if<std::string>(&v)) out << "s:" << s->size() << ":" << *s;
  return out.str();
}

// The row id leads the values, so two services that number the same rows differently give
// different text.
std::string Show(const Row& row) {
  std::string out = "#" + std::to_string(row.rowId);
  for (const Value& v : row.values) out += " " + Show(v);
  return out;
}

std::string Show(const std::vector<Row>& rows) {
  std::string out;
  for (const Row& row : rows) out += "[" + Show(row) + "]";
  return out;
}

// One field of each listed type, named after it ("F_" plus the type name), of which only the
// string is required. String has to stay first: the unique index names its key by position, 0.
DataDictionary EveryType() {
  DataDictionary dict(8192);
  const std::pair<FieldType, int> types[] = {
      {FieldType::String, 12}, {FieldType::Boolean, 0},  {FieldType::Int16, 3},
      {FieldType::Int32, 0},   {FieldType::AutoInc, 0},  {FieldType::Double, 0},
      {FieldType::Date, 0},    {FieldType::DateTime, 0}, {FieldType::Memo, 0}};
  for (const auto& [type, units] : types)
    dict.AddField({"F_" + std::string(FieldTypeName(type)), type, units, type == FieldType::String});
  dict.AddIndex({.name = "KEY", .description = " dle klíče", .keyFields = {0}, .unique = true});
  return dict;
}

// Runs the same calls against `s` and writes down every answer (each call
// is made before its output is shown).
std::string Transcript(Service& s, DatabaseId db) {
  std::ostringstream log;
  // The code only: the engine names causes the protocol does not carry.
  auto note = [&](const std::string& call, const Status& result, const std::string& out = {}) {
    // A line reads "count -> 0 4": call, code, output. The parity test searches for such pieces,
    // so a change of format here must be made there too.
    log << call << " -> " << result.code() << " " << out << "\n";
  };
  const DataDictionary dict = EveryType();
  note("create", s.CreateTable(db, "ALL0001", dict.Encode()));
  note("create again", s.CreateTable(db, "all0001", dict.Encode()));
  note("create other", s.CreateTable(db, "ALL0001", NumberedDictionary().Encode()));
  // The length is passed explicitly: two control bytes, a space and seven letters make 10.
  note("create garbage", s.CreateTable(db, "BAD0001", std::string("\x01\xff garbage", 10)));
  std::string stream;
  // The fetch is a statement of its own because C++ doesn't fix the order in which arguments are
  // evaluated; inside note() the stream could be decoded before it was filled. The stream is
  // decoded only after kOk.
  const Status fetched = s.GetDictionary(db, "ALL0001", &stream);
  note("dictionary", fetched,
       fetched == kOk && DataDictionary::Decode(stream).SameLayout(dict) ? "same" : "differs");
  note("dictionary missing", s.GetDictionary(db, "NONE", &stream));

  const std::vector<std::vector<FieldValue>> inserts = {
      {{"F_String", std::string("Žluťoučký")},
       {"F_Boolean", true},
       {"F_Int16", std::int64_t{-32768}},
       {"F_Int32", std::int64_t{2147483647}},
       {"F_Double", -1.25e300},
       {"F_Date", std::string("2024-02-29")},
       {"F_DateTime", std::string("2024-02-29T23:59:58")},
       {"F_Memo", std::string("line\nwith \0 nul", 15)}},
      {{"F_String", std::string("kůň")}, {"F_Boolean", false}, {"F_Double", 0.1}},
      {{"F_String", std::string("KŮŇ")}},  // unique, folding case
      {{"F_String", std::string("x")}, {"F_Int16", std::int64_t{40000}}},
      {{"F_String", std::string("1234567890123")}},  // too long
      {{"F_Boolean", true}},                         // required missing
      {{"F_String", std::string("y")}, {"F_NONE", std::int64_t{1}}},
      {{"F_String", std::string("z")}, {"F_Date", std::string("31.12.2024")}},
  };
  // Only the first two rows are meant to go in; the other six each break one rule. The label shows
  // just the row's first value, and the row id is written only on success.
  for (const auto& values : inserts) {
    std::int64_t rowId = 0;
    const Status result = s.InsertRow(db, "ALL0001", values, &rowId);
    note("insert " + Show(values.front().value), result, result.ok() ? std::to_string(rowId) : "");
  }
  note("insert rows",
       s.InsertRows(db, "ALL0001", {"F_String", "F_Int32"},
                    {{std::string("a1"), std::int64_t{1}}, {std::string("a2"), Value()}}));
  // The first row is good and the second has text for an integer field. The final count of 4 (two
  // single inserts plus a1 and a2) shows that b1 isn't kept either.
  note("insert rows, one bad", s.InsertRows(db, "ALL0001", {"F_String", "F_Int32"},
                                            {{std::string("b1"), std::int64_t{1}},
                                             {std::string("b2"), std::string("nan")}}));
  std::vector<Row> rows;
  Status result = s.ReadRows(db, "ALL0001", 0, 2, &rows);
  note("read first two", result, Show(rows));
  // Continues after row id 2, where the first read of at most two rows stopped.
  result = s.ReadRows(db, "ALL0001", 2, 100, &rows);
  note("read after 2", result, Show(rows));
  note("update",
       s.UpdateRow(db, "ALL0001", 2, {{"F_Memo", std::string("memo")}, {"F_Boolean", Value()}}));
  note("update missing row", s.UpdateRow(db, "ALL0001", 999, {{"F_Memo", std::string("m")}}));
  note("update bad value", s.UpdateRow(db, "ALL0001", 1, {{"F_Int32", 1.5}}));
  // Starts at -1, so a call that leaves the output unset can't pass for an empty table.
  std::int64_t count = -1;
  result = s.CountRows(db, "ALL0001", &count);
  note("count", result, std::to_string(count));

  struct LocateCase {
    std::string field;
    Value key;
    LocateOptions options;
  };
  // The second and third keys are the beginning of the stored "Žluťoučký" in other letter case,
  // and their options differ only in the first flag.
  const LocateCase locates[] = {
      {"F_String", std::string("kůň"), {}},
      {"F_String", std::string("ŽLUŤ"), {true, true}},
      {"F_String", std::string("žluť"), {false, true}},
      {"F_Int32", std::int64_t{1}, {}},
      {"F_String", std::string("nobody"), {}},
      {"F_NONE", std::string("x"), {}},
  };
  for (const LocateCase& c : locates) {
    // Declared anew for each case, so a hit from the previous search can't show up in this one.
    bool found = false;
    Row row;
    const Status located = s.Locate(db, "ALL0001", c.field, c.key, c.options, &found, &row);
    note("locate " + c.field + " " + Show(c.key), located, found ? Show(row) : "not found");
  }

  DataDictionary wider = dict;
  wider.AddField({"F_NEW", FieldType::String, 5});
  TaskId task = -1;
  // Restructure only starts a task, so the transcript waits for its end before reading the table
  // again. The task id isn't written down, which leaves the two services free to number tasks
  // differently. If the start fails there is no task to wait for.
  const Status started = s.Restructure(db, "ALL0001", wider.Encode(), {"F_String=F_String"}, &task);
  note("restructure", started);
  if (started == kOk) {
    const TaskStatus status = WaitTask(s, task);
    note("task", Status::FromCode(status.result), std::to_string(status.percentDone));
  }
  // NONE is a field of neither the old layout nor the new one.
  note("restructure bad map", s.Restructure(db, "ALL0001", wider.Encode(), {"F_NEW=NONE"}, &task));
  note("restructure garbage", s.Restructure(db, "ALL0001", "garbage", {}, &task));
  TaskStatus status;
  note("status of no task", s.GetTaskStatus(987654, &status));
  std::vector<std::string> tables;
  result = s.ListTables(db, &tables);
  note("list", result,
       std::to_string(tables.size()) + " " + (tables.empty() ? "" : tables.front()));
  // Reads the table after the restructure, so what became of the fields missing from the map, and
  // of the new F_NEW, is compared too.
  result = s.ReadRows(db, "ALL0001", 0, 100, &rows);
  note("read all", result, Show(rows));
  note("read missing table", s.ReadRows(db, "NONE", 0, 100, &rows));
  // Closing must stay at the end, since the calls above need the open handle; the one read after
  // it records how a closed handle is answered.
  note("close", s.CloseDatabase(db));
  note("read after close", s.ReadRows(db, "ALL0001", 0, 100, &rows));
  return log.str();
}

// On either storage: the server's alias 0001 and the in-process engine's
// database are both of it.
class ServiceParityTest : public NetTest, public ::testing::WithParamInterface<test::Storage> {};

// The transcript of the calls in-process, on a fresh database of `storage`.
std::string InProcess(test::Storage storage, const std::string& dir, ServerConfig config) {
  // Declared before the engine and therefore destroyed after it, so the engine is gone before its
  // storage is released.
  test::ScratchStorage database(storage, dir, "local");
  // `config` is a copy, so replacing its aliases leaves the caller's settings alone.
  config.aliases = {{"local", database.location()}};
  Must(CreateDatabaseFile(database.location()), "create local");
  auto engine = CreateEngine(config);
  DatabaseId db = 0;
  Must(engine->OpenDatabase("local", &db), "open local");
  return Transcript(*engine, db);
}

TEST_P(ServiceParityTest, EveryCallAnswersAsTheEngineInProcess) {
  test::ScratchStorage served(GetParam(), dir_ + "/data", "served");
  // For Postgres the configuration is rewritten to point alias 0001 at the scratch database, which
  // must happen before the server starts and reads it. For Sqlite the fixture's own configuration
  // and database serve, and `served` goes unused.
  if (GetParam() == test::Storage::Postgres) {
    std::ofstream(configPath_) << "[Server]\nName=ACC\nListen=127.0.0.1\n[Aliases]\n0001="
                               << served.location() << "\n";
    Must(CreateDatabaseFile(served.location()), "create served");
  }
  StartServer();
  const Client remote = Connect("0001");
  const std::string overNetwork = Transcript(*remote.service, remote.db);
  const std::string inProcess = InProcess(GetParam(), dir_ + "/data", config_);

  // Equality alone would also hold if both sides failed alike, hence the searches that follow.
  EXPECT_EQ(overNetwork, inProcess);
  // And the run did real work: rows went in, and came back whole.
  EXPECT_NE(inProcess.find("count -> 0 4"), std::string::npos) << inProcess;
  // The memo is 15 bytes with a nul after "with ". The searched literal ends just before that nul,
  // and the 15 vouches for the rest.
  EXPECT_NE(inProcess.find("s:15:line\nwith "), std::string::npos) << inProcess;
  EXPECT_NE(inProcess.find("task -> 0 100"), std::string::npos) << inProcess;
  // Both storages answer alike.
  if (GetParam() == test::Storage::Postgres) {
    // The network transcript already equals the Postgres one, so this ties all three together.
    EXPECT_EQ(inProcess, InProcess(test::Storage::Sqlite, dir_ + "/data", config_));
  }
}

INSTANTIATE_TEST_SUITE_P(, ServiceParityTest,
                         ::testing::Values(test::Storage::Sqlite, test::Storage::Postgres),
                         test::StorageName);

}  // namespace
}  // namespace ff::net_test
