// Units of work and press holds between the sessions of one engine: a unit
// is durable at its commit or not at all, also when its session ends; a
// press hold refuses every other session, names its holder, and ends with
// its session.
#include "ff/engine/lock_file.h"
#include "tests/ff_engine/engine_fixture.h"

namespace ff::test {
namespace {

DataDictionary Items() {
  DataDictionary dict;
  dict.AddField({"ID", FieldType::AutoInc});
  dict.AddField({"NAME", FieldType::String, 20, true});
  dict.AddIndex({.name = "NAME", .keyFields = {1}, .unique = true});  // unique, ignoring case
  return dict;
}

class UnitsTest : public EngineTest {
 protected:
  // Another session of the engine, with the database open.
  std::pair<std::shared_ptr<Service>, DatabaseId> Other() {
    auto session = OtherSession();
    DatabaseId id = 0;
    EXPECT_EQ(session->OpenDatabase("db", &id), kOk);
    return {session, id};
  }
  int CountIn(Service& session, DatabaseId id) {
    std::int64_t count = -1;
    const Status result = session.CountRows(id, "ITEMS", &count);
    return result.ok() ? static_cast<int>(count) : -result.code();
  }
};

TEST_P(UnitsTest, AUnitIsDurableAtItsCommitOrNotAtAll) {
  ASSERT_EQ(Create("ITEMS", Items()), kOk);
  ASSERT_EQ(Insert("ITEMS", {{"NAME", std::string("kept")}}), kOk);
  auto [other, otherDb] = Other();

  struct Case {
    const char* how;
    int expectedRows;
  } cases[] = {{"rolled back", 1}, {"session ended", 1}, {"committed", 3}};
  for (const Case& c : cases) {
    auto [session, db] = Other();
    ASSERT_EQ(session->BeginUnit(db), kOk);
    EXPECT_EQ(session->BeginUnit(db), kErrInvalidState) << "one unit per database";
    std::int64_t rowId = 0;
    ASSERT_EQ(session->InsertRow(db, "ITEMS", {{"NAME", std::string("a")}}, &rowId), kOk);
    // A refused call inside the unit leaves the unit as it was.
    EXPECT_EQ(session->InsertRow(db, "ITEMS", {{"NAME", std::string("A")}}, &rowId), kErrUnique);
    ASSERT_EQ(session->InsertRow(db, "ITEMS", {{"NAME", std::string("b")}}, &rowId), kOk);
    // Closing and opening again joins the same unit.
    ASSERT_EQ(session->CloseDatabase(db), kOk);
    ASSERT_EQ(session->OpenDatabase("db", &db), kOk);
    EXPECT_EQ(CountIn(*session, db), 3) << c.how;
    EXPECT_EQ(CountIn(*other, otherDb), 1) << c.how << ": seen before its end";
    if (std::string(c.how) == "rolled back") {
      ASSERT_EQ(session->RollbackUnit(db), kOk);
    }
    if (std::string(c.how) == "committed") {
      ASSERT_EQ(session->CommitUnit(db), kOk);
    }
    session.reset();
    EXPECT_EQ(CountIn(*other, otherDb), c.expectedRows) << c.how;
  }
  // The numbering went on from the committed rows only.
  const auto rows = Rows("ITEMS");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].values[0], Value(std::int64_t{3}));
}

// Units one after another, with other sessions' work committed between
// them: each side sees all that the other committed, rows, tables and
// layouts alike, inside its units and between them.
TEST_P(UnitsTest, EachUnitStartsFromWhatWasCommittedBeforeIt) {
  ASSERT_EQ(Create("ITEMS", Items()), kOk);
  auto [session, db] = Other();
  auto [other, otherDb] = Other();
  std::int64_t rowId = 0;
  for (int round = 0; round < 3; ++round) {
    const std::string n = std::to_string(round);
    ASSERT_EQ(session->BeginUnit(db), kOk);
    EXPECT_EQ(CountIn(*session, db), 2 * round) << round;
    ASSERT_EQ(session->InsertRow(db, "ITEMS", {{"NAME", "unit" + n}}, &rowId), kOk);
    ASSERT_EQ(session->CreateTable(db, "MADE" + n, Items().Encode()), kOk);
    ASSERT_EQ(session->CommitUnit(db), kOk);
    EXPECT_EQ(CountIn(*other, otherDb), 2 * round + 1) << round;
    std::string stream;
    EXPECT_EQ(other->GetDictionary(otherDb, "MADE" + n, &stream), kOk) << round;
    ASSERT_EQ(other->InsertRow(otherDb, "ITEMS", {{"NAME", "other" + n}}, &rowId), kOk);
    ASSERT_EQ(other->CreateTable(otherDb, "SEEN" + n, Items().Encode()), kOk);
    // Between its units the session reads what the other committed.
    EXPECT_EQ(CountIn(*session, db), 2 * round + 2) << round;
    EXPECT_EQ(session->GetDictionary(db, "SEEN" + n, &stream), kOk) << round;
  }
  ASSERT_EQ(session->BeginUnit(db), kOk);
  EXPECT_EQ(CountIn(*session, db), 6);
  EXPECT_EQ(session->InsertRow(db, "ITEMS", {{"NAME", std::string("OTHER2")}}, &rowId),
            kErrUnique);
  DataDictionary wider = Items();
  wider.AddField({"NOTE", FieldType::String, 10});
  TaskId task = -1;
  ASSERT_EQ(session->Restructure(db, "SEEN2", wider.Encode(), {}, &task), kOk);
  TaskStatus status;
  do ASSERT_EQ(session->GetTaskStatus(task, &status), kOk);
  while (!status.finished);
  EXPECT_EQ(status.result, kOk);
  ASSERT_EQ(session->RollbackUnit(db), kOk);
  std::string stream;
  ASSERT_EQ(other->GetDictionary(otherDb, "SEEN2", &stream), kOk);
  EXPECT_TRUE(DataDictionary::Decode(stream).SameLayout(Items()));
}

// A reload that removes the alias: a session still working on the database
// (a unit, the press held) opens it again by that alias, as a press does at
// each stamp, and its work lands in the file; a session done with it, and
// a new one, are refused.
TEST_P(UnitsTest, AReloadLeavesTheAliasToTheSessionsStillWorkingOnIt) {
  if (GetParam() != Storage::Sqlite) GTEST_SKIP() << "a reload replaces the aliases of files";
  ASSERT_EQ(Create("ITEMS", Items()), kOk);
  auto [pressing, pressDb] = Other();
  PressHolder holder;
  ASSERT_EQ(pressing->HoldPress(pressDb, {"shop-pc", 4242, 1}, &holder), kOk);
  ASSERT_EQ(pressing->BeginUnit(pressDb), kOk);
  auto [idle, idleDb] = Other();
  ASSERT_EQ(idle->CloseDatabase(idleDb), kOk);

  handle().ReplaceAliases({});
  ASSERT_EQ(pressing->CloseDatabase(pressDb), kOk);
  DatabaseId again = 0, refused = 0;
  ASSERT_EQ(pressing->OpenDatabase("db", &again), kOk);
  std::int64_t rowId = 0;
  ASSERT_EQ(pressing->InsertRow(again, "ITEMS", {{"NAME", std::string("stamped")}}, &rowId), kOk);
  ASSERT_EQ(pressing->CommitUnit(again), kOk);
  EXPECT_EQ(CountIn(engine(), db_), 1);
  EXPECT_EQ(idle->OpenDatabase("db", &refused), kErrNoSuchAlias);
  EXPECT_EQ(OtherSession()->OpenDatabase("db", &refused), kErrNoSuchAlias);

  ASSERT_EQ(pressing->ReleasePress(again), kOk);
  ASSERT_EQ(pressing->CloseDatabase(again), kOk);
  EXPECT_EQ(pressing->OpenDatabase("db", &refused), kErrNoSuchAlias);
}

TEST_P(UnitsTest, APressHoldRefusesOtherSessionsNamesItsHolderAndEndsWithItsSession) {
  const PressHolder me{"shop-pc", 4242, 1700000000};
  auto [first, firstDb] = Other();
  auto [second, secondDb] = Other();
  PressHolder holder;
  ASSERT_EQ(first->HoldPress(firstDb, me, &holder), kOk);
  EXPECT_EQ(first->HoldPress(firstDb, me, &holder), kErrInvalidState);

  EXPECT_EQ(second->HoldPress(secondDb, {"other", 1, 1}, &holder), kErrPressHeld);
  EXPECT_EQ(holder.host, me.host);
  EXPECT_EQ(holder.pid, me.pid);
  EXPECT_EQ(holder.since, me.since);
  // The refusal's time is UTC with its zone, as the history's times.
  EXPECT_EQ(HolderSince(holder), "2023-11-14T22:13:20Z");
  bool held = false;
  ASSERT_EQ(second->PressStatus(secondDb, &held, &holder), kOk);
  EXPECT_TRUE(held);
  EXPECT_EQ(holder.pid, me.pid);

  first.reset();  // however a session ends, its hold goes with it
  ASSERT_EQ(second->PressStatus(secondDb, &held, &holder), kOk);
  EXPECT_FALSE(held);
  EXPECT_EQ(second->HoldPress(secondDb, {"other", 1, 1}, &holder), kOk);
  EXPECT_EQ(second->ReleasePress(secondDb), kOk);
  EXPECT_EQ(second->ReleasePress(secondDb), kErrInvalidState);
}

ZELVAN_ON_BOTH_STORAGES(UnitsTest);

}  // namespace
}  // namespace ff::test
