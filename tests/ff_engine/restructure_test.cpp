// Restructure tasks: which data a field keeps, progress, both paths, and
// that a failed task leaves the old table whole.
#include <SQLiteCpp/Database.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "tests/ff_engine/engine_fixture.h"

namespace ff::test {
namespace {

// Changes the layout of table T through restructure tasks and checks what becomes of its rows, row
// ids, values and indexes after success, refusal, failure or a killed process. SetUp creates T
// empty in the Base layout, and tests fill it as they need. The fixture's Restructure starts a
// task and polls it to its end, while tests that need the task id or a single status call the
// engine directly. Snapshot reads T at the moment of the call, so the state to compare with must
// be taken before the task starts.
class RestructureTest : public EngineTest {
 protected:
  static DataDictionary Base() {
    DataDictionary dict;
    dict.AddField({"A", FieldType::String, 10});
    dict.AddField({"B", FieldType::Int32});
    dict.AddField({"C", FieldType::String, 10});
    // Case-insensitivity has to be switched off here; the indexes below that leave it unset ignore
    // case.
    dict.AddIndex({.name = "AX", .keyFields = {0}, .caseInsensitive = false});
    return dict;
  }
  // Row i holds "a" + i, i and "c" + i, so row 2 is "a2", 2, "c2". The later checks work out their
  // expected values from this pattern.
  void Fill(int rows) {
    std::vector<std::vector<Value>> values;
    for (int i = 0; i < rows; ++i)
      values.push_back({std::string("a") + std::to_string(i), std::int64_t{i},
                        std::string("c") + std::to_string(i)});
    ASSERT_EQ(engine().InsertRows(db_, "T", {"A", "B", "C"}, values), kOk);
  }
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(Create("T", Base()), kOk);
  }
  std::vector<Row> Snapshot() { return Rows("T"); }
};

TEST_P(RestructureTest, FieldMapDecidesWhichDataEachFieldKeeps) {
  Fill(3);
  DataDictionary target;
  target.AddField({"A2", FieldType::String, 10});  // mapped from A
  target.AddField({"B", FieldType::Int32});        // listed B=B
  target.AddField({"C", FieldType::String, 10});   // shared, not listed: kept
  target.AddField({"D", FieldType::Boolean});      // new: empty
  // Map lines read new=old. C is not listed but keeps its data through its unchanged name, while D
  // has no source and stays empty. The table name is given in lower case and still finds T.
  ASSERT_EQ(Restructure("t", target, {"A2=A", "B=B"}), kOk);
  const auto rows = Rows("T");
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<Value> expected = {std::string("a2"), std::int64_t{2}, std::string("c2"), Value()};
  EXPECT_EQ(rows[2].values, expected);
  EXPECT_TRUE(Fetch("T").SameLayout(target));
}

TEST_P(RestructureTest, RefusedRequestsStartNoTask) {
  DataDictionary target = Base();
  TaskId task = -1;
  // The target equals the present layout, so each case fails only for the reason it names: Z is no
  // old field in "A=Z" and no new field in "Z=A".
  struct Case {
    const char* what;
    std::string table, stream;
    std::vector<std::string> map;
    Result result;
  } cases[] = {
      {"missing table", "NONE", target.Encode(), {}, kErrNoSuchTable},
      {"corrupt dictionary", "T", "junk", {}, kErrBadDictionary},
      {"map names no old field", "T", target.Encode(), {"A=Z"}, kErrNoSuchField},
      {"map names no new field", "T", target.Encode(), {"Z=A"}, kErrNoSuchField},
      {"map line without =", "T", target.Encode(), {"A"}, kErrBadRequest},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine().Restructure(db_, c.table, c.stream, c.map, &task), c.result) << c.what;
  // A refused request must not write the task id, so the starting value is still there.
  EXPECT_EQ(task, -1);
  TaskStatus status;
  EXPECT_EQ(engine().GetTaskStatus(12345, &status), kErrNoSuchTask);
}

TEST_P(RestructureTest, AppendedFieldsAndIndexesKeepEveryRow) {
  Fill(500);
  const auto before = Snapshot();
  DataDictionary target = Base();
  target.AddField({"D", FieldType::String, 5});
  target.RemoveIndex(1);
  // The index can be built because "c0" to "c499" stay distinct when case is ignored.
  target.AddIndex({.name = "CX", .keyFields = {2}, .unique = true});
  std::vector<int> percents;
  ASSERT_EQ(Restructure("T", target, {"A=A", "B=B", "C=C"}, &percents), kOk);
  EXPECT_EQ(percents.back(), 100);
  const auto after = Snapshot();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i) {
    // Row ids must survive, since callers use them to address rows.
    EXPECT_EQ(after[i].rowId, before[i].rowId);
    // The new rows have a fourth value for D, so only the first three are compared with the old
    // row.
    EXPECT_EQ(std::vector<Value>(after[i].values.begin(), after[i].values.begin() + 3),
              before[i].values);
  }
  // The new case-insensitive unique index covers the old rows too.
  EXPECT_EQ(Insert("T", {{"C", std::string("C7")}}), kErrUnique);
  bool found = false;
  Row row;
  ASSERT_EQ(engine().Locate(db_, "T", "C", std::string("C41"), {true, false}, &found, &row), kOk);
  EXPECT_TRUE(found);
}

// Several case-insensitive indexes added at once: each key sees every row's
// value whether the other keys of that row are set or NULL, a field
// appended in the same request included, and an index added again finds
// nothing the rows held while it was gone.
TEST_P(RestructureTest, CaseInsensitiveIndexesAddedTogetherSeeEveryRowsValue) {
  const Value none;
  // Rows 0 to 5 cover the combinations of set and empty: only A, only C, both, and neither.
  ASSERT_EQ(engine().InsertRows(db_, "T", {"A", "C"},
                                {{std::string("Ab"), none},
                                 {none, std::string("Cd")},
                                 {std::string("Ef"), std::string("Gh")},
                                 {none, none},
                                 {std::string("Ij"), std::string("Kl")},
                                 {none, std::string("Qr")}}),
            kOk);
  // Rows are addressed by these ids from here on, across three restructures.
  const std::vector<std::int64_t> ids = [&] {
    std::vector<std::int64_t> out;
    for (const Row& row : Rows("T")) out.push_back(row.rowId);
    return out;
  }();
  // C was keyed case-insensitively once; its rows change while it is not.
  DataDictionary keyedOnC = Base();
  keyedOnC.AddIndex({.name = "CX", .keyFields = {2}});
  // Adds the index on C, and the next line takes it away again. With an empty map the fields keep
  // their data by name.
  ASSERT_EQ(Restructure("T", keyedOnC, {}), kOk);
  ASSERT_EQ(Restructure("T", Base(), {}), kOk);
  // These updates happen while C has no case-insensitive index: "Gh" is cleared, "Kl" becomes "Mn"
  // and "Qr" is cleared. Index keys left over from before would still lead to the old values.
  ASSERT_EQ(engine().UpdateRow(db_, "T", ids[2], {{"C", none}}), kOk);
  ASSERT_EQ(engine().UpdateRow(db_, "T", ids[4], {{"C", std::string("Mn")}}), kOk);
  ASSERT_EQ(engine().UpdateRow(db_, "T", ids[5], {{"C", none}}), kOk);  // no key left set

  DataDictionary target = Base();
  target.AddField({"D", FieldType::String, 5});
  target.AddIndex({.name = "AI", .keyFields = {0}});
  // Four rows have an empty C by now, so a unique index must accept any number of empty values.
  target.AddIndex({.name = "CU", .keyFields = {2}, .unique = true});
  target.AddIndex({.name = "DI", .keyFields = {3}});
  ASSERT_EQ(Restructure("T", target, {}), kOk);
  // D and its index arrived in the same request; this row had neither A nor C set.
  ASSERT_EQ(engine().UpdateRow(db_, "T", ids[3], {{"D", std::string("Op")}}), kOk);

  // The keys differ from the stored text in letter case, so a hit needs folding. GH, KL and QR are
  // the values replaced or cleared above and must find nothing.
  struct Case {
    const char* field;
    const char* key;
    std::optional<std::int64_t> row;  // the row found, or none
  } cases[] = {
      {"A", "AB", ids[0]}, {"A", "ef", ids[2]}, {"A", "IJ", ids[4]},
      {"C", "cD", ids[1]}, {"C", "GH", std::nullopt}, {"C", "kl", std::nullopt},
      {"C", "MN", ids[4]}, {"C", "QR", std::nullopt}, {"D", "oP", ids[3]},
  };
  for (const Case& c : cases) {
    bool found = false;
    Row row;
    ASSERT_EQ(engine().Locate(db_, "T", c.field, std::string(c.key), {true, false}, &found, &row),
              kOk);
    EXPECT_EQ(found, c.row.has_value()) << c.field << " " << c.key;
    if (found && c.row) {
      EXPECT_EQ(row.rowId, *c.row) << c.field << " " << c.key;
    }
  }
  // The unique index holds C's present values, in any letter case.
  EXPECT_EQ(Insert("T", {{"C", std::string("mN")}}), kErrUnique);
  // "gh" and "qr" are free again; a leftover key would make these inserts fail with kErrUnique.
  EXPECT_EQ(Insert("T", {{"C", std::string("gh")}}), kOk);
  EXPECT_EQ(Insert("T", {{"C", std::string("qr")}}), kOk);
}

// A field appended by one restructure and keyed case-insensitively by a
// later one: the key sees every value written in between, through this
// session, another one, or another connection to the file.
TEST_P(RestructureTest, AKeyOnAFieldAppendedEarlierSeesEveryValueWrittenSince) {
  Fill(3);
  DataDictionary appended = Base();
  appended.AddField({"D", FieldType::String, 5});
  DataDictionary keyed = appended;
  keyed.AddIndex({.name = "DI", .keyFields = {3}});
  const std::int64_t first = Rows("T").front().rowId;
  struct Case {
    const char* what;
    bool writes;    // "Xy" to D
    bool fileOnly;  // through SQLite itself, beside the engine
    std::function<void()> write;
  } cases[] = {
      {"nothing written", false, false, [] {}},
      {"a row inserted", true, false,
       [&] { ASSERT_EQ(engine().InsertRows(db_, "T", {"D"}, {{std::string("Xy")}}), kOk); }},
      {"a row updated", true, false,
       [&] { ASSERT_EQ(engine().UpdateRow(db_, "T", first, {{"D", std::string("Xy")}}), kOk); }},
      {"another session", true, false,
       [&] {
         const auto other = OtherSession();
         DatabaseId id = 0;
         ASSERT_EQ(other->OpenDatabase("db", &id), kOk);
         ASSERT_EQ(other->InsertRows(id, "T", {"D"}, {{std::string("Xy")}}), kOk);
       }},
      {"another connection to the file", true, true,
       [&] {
         SQLite::Database raw(path_, SQLite::OPEN_READWRITE);
         raw.exec("UPDATE T SET D = 'Xy' WHERE \"$row\" = " + std::to_string(first));
       }},
      {"between two keys on other fields", true, false,
       [&] {
         DataDictionary other = appended;
         other.AddIndex({.name = "CI", .keyFields = {2}});
         ASSERT_EQ(Restructure("T", other, {}), kOk);
         ASSERT_EQ(engine().UpdateRow(db_, "T", first, {{"D", std::string("Xy")}}), kOk);
         ASSERT_EQ(Restructure("T", appended, {}), kOk);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.fileOnly && GetParam() != Storage::Sqlite) continue;
    ASSERT_EQ(Restructure("T", Base(), {}), kOk);  // D and its values dropped: a full copy
    ASSERT_EQ(Restructure("T", appended, {}), kOk);
    c.write();
    ASSERT_EQ(Restructure("T", keyed, {}), kOk);
    bool found = false;
    Row row;
    ASSERT_EQ(engine().Locate(db_, "T", "D", std::string("xY"), {true, false}, &found, &row), kOk);
    EXPECT_EQ(found, c.writes);
  }
}

TEST_P(RestructureTest, FullCopyReportsRisingProgressToTheEnd) {
  Fill(2000);
  DataDictionary target;
  target.AddField({"A", FieldType::Memo});
  target.AddField({"B", FieldType::Double});     // type change: full copy
  target.AddField({"C", FieldType::String, 8});  // shortened, every value fits
  target.AddIndex({.name = "AX", .keyFields = {0}, .caseInsensitive = false});
  std::vector<int> percents;
  ASSERT_EQ(Restructure("T", target, {"A=A", "B=B", "C=C"}, &percents), kOk);
  // Polling may see the same percentage twice or skip some, so only the order and the end are
  // checked, not single steps.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(percents.back(), 100);
  EXPECT_GE(percents.front(), 0);
  const auto rows = Rows("T");
  ASSERT_EQ(rows.size(), 2000u);
  // The Int32 value 1999 comes back as a double after the type change.
  EXPECT_EQ(rows[1999].values[1], Value(1999.0));
  EXPECT_EQ(rows[1999].values[2], Value(std::string("c1999")));
  TaskStatus status;  // a finished task stays queryable
  // The fixture's Restructure does not hand out the task id. This is the first task of a new
  // engine, which is numbered 1.
  ASSERT_EQ(engine().GetTaskStatus(1, &status), kOk);
  EXPECT_TRUE(status.finished);
  EXPECT_EQ(status.rowsDone, 2000);
}

TEST_P(RestructureTest, FailedTasksLeaveTheOldTableWhole) {
  Fill(1000);
  // Ten characters fit the present A but not one of length 5. "a0" to "a999" do fit, so this last
  // row alone makes the shortening fail.
  ASSERT_EQ(Insert("T", {{"A", std::string("0123456789")}}), kOk);
  const auto before = Snapshot();
  DataDictionary shortened;
  shortened.AddField({"A", FieldType::String, 5});  // the last row does not fit
  shortened.AddField({"B", FieldType::Int32});
  shortened.AddField({"C", FieldType::String, 10});

  EXPECT_EQ(Restructure("T", shortened, {"A=A", "B=B", "C=C"}), kErrTooLong);
  // B changes from Int32 to Double below, which takes the full copy that this fault interrupts.
  ASSERT_EQ(engine().InjectFault(FaultPoint::RestructureMidCopy), kOk);
  DataDictionary retyped;
  retyped.AddField({"A", FieldType::String, 10});
  retyped.AddField({"B", FieldType::Double});
  retyped.AddField({"C", FieldType::String, 10});
  std::vector<int> percents;
  EXPECT_EQ(Restructure("T", retyped, {"A=A", "B=B", "C=C"}, &percents), kErrInjectedFault);
  // The last sample belongs to the finished task and is left out; an earlier one above 0 shows
  // that copying had begun.
  EXPECT_GT(*std::max_element(percents.begin(), percents.end() - 1), 0);  // failed mid-way

  Reopen();  // and after a restart
  EXPECT_EQ(Snapshot().size(), before.size());
  // This form of std::equal reads as many rows from the second range as the first one has, so it
  // relies on equal sizes. The vector returned by Snapshot lives until the whole expression is
  // done.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), Snapshot().begin(),
                         [](const Row& a, const Row& b) { return a.rowId == b.rowId && a.values == b.values; }));
  EXPECT_TRUE(Fetch("T").SameLayout(Base()));
}

TEST_P(RestructureTest, InjectedFaultsFailRequestAndStatusQuery) {
  ASSERT_EQ(engine().InjectFault(FaultPoint::Restructure), kOk);
  TaskId task = -1;
  EXPECT_EQ(engine().Restructure(db_, "T", Base().Encode(), {}, &task), kErrInjectedFault);
  ASSERT_EQ(engine().Restructure(db_, "T", Base().Encode(), {}, &task), kOk);
  // The fault hits the status query and not the task, so the same id answers normally on the next
  // call.
  ASSERT_EQ(engine().InjectFault(FaultPoint::TaskStatus), kOk);
  TaskStatus status;
  EXPECT_EQ(engine().GetTaskStatus(task, &status), kErrInjectedFault);
  EXPECT_EQ(engine().GetTaskStatus(task, &status), kOk);
}

// A process killed while its copy runs: the next one finds the table
// wholly old or wholly new, with every row, whenever the kill came.
TEST_P(RestructureTest, KilledTaskLeavesTheTableWhollyOldOrNew) {
  DataDictionary retyped;
  retyped.AddField({"A", FieldType::Memo});
  retyped.AddField({"B", FieldType::Double});
  retyped.AddField({"C", FieldType::String, 10});
  Fill(20000);
  const auto before = Snapshot();

  // Each round starts from the old layout, because the loop ends as soon as a round leaves the new
  // one.
  for (const int killAtPercent : {1, 30, 60, 90}) {
    engine_.reset();  // no engine thread across the fork
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit on every path. Returning would run the rest of the test
    // program a second time, and a normal exit would run cleanup that a killed process does not
    // get.
    if (child == 0) {
      const auto engine = CreateEngine(config_);
      DatabaseId db = 0;
      TaskId task = -1;
      // Exit code 2 tells the parent that the task never started, which fails the round.
      if (!engine->OpenDatabase("db", &db).ok() ||
          !engine->Restructure(db, "T", retyped.Encode(), {}, &task).ok())
        _exit(2);
      TaskStatus status;
      // Leaves at the first sample at or above the limit. The task may also finish between two
      // polls; that exits with 0 too, and the parent then finds the new layout.
      while (engine->GetTaskStatus(task, &status) == kOk && !status.finished)
        if (status.percentDone >= killAtPercent) _exit(0);  // killed
      _exit(0);
    }
    int wstatus = 0;
    // The child must be gone before Reopen, so that the new engine meets only what it left in
    // storage.
    ASSERT_EQ(waitpid(child, &wstatus, 0), child);
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);

    Reopen();
    const DataDictionary now = Fetch("T");
    // Decides which values to expect; a layout that is neither old nor new fails the test.
    const bool isNew = now.SameLayout(retyped);
    ASSERT_TRUE(isNew || now.SameLayout(Base())) << killAtPercent;
    const auto after = Snapshot();
    ASSERT_EQ(after.size(), before.size()) << killAtPercent;
    // Checks every 997th row: 0, 997 and so on up to 19940, which makes 21 of the 20000. A reads
    // the same in both layouts, while B is i as a double in the new one.
    for (std::size_t i = 0; i < after.size(); i += 997) {
      EXPECT_EQ(after[i].values[0], before[i].values[0]);
      EXPECT_EQ(after[i].values[1], isNew ? Value(static_cast<double>(i)) : before[i].values[1]);
    }
    if (isNew) break;  // nothing left to interrupt
  }
  // No work table is left behind.
  if (GetParam() == Storage::Sqlite) {
    // Looks into the storage directly, past the engine, and read-only so that the check changes
    // nothing.
    SQLite::Database raw(path_, SQLite::OPEN_READONLY);
    EXPECT_EQ(raw.execAndGet("SELECT count(*) FROM sqlite_schema WHERE name LIKE '$work%'").getInt(), 0);
  } else {
    const auto raw = pg::Connection::Open(path_);
    // Limited to the current schema, so tables in other schemas of the cluster do not count.
    EXPECT_EQ(raw->Scalar("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() "
                          "AND tablename LIKE '$work%'"),
              0);
  }
}

ZELVAN_ON_BOTH_STORAGES(RestructureTest);

}  // namespace
}  // namespace ff::test
