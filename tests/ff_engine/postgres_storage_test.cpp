// What only the PostgreSQL storage shows: its integrity check finds what
// was damaged behind the engine's back (and the press's backup refuses
// it), a case-insensitive search is served
// by the table's folded index, a rehearsal's private copy is the session's
// alone and goes with it, and nested transactions undo their own level.
#include <chrono>
#include <thread>

#include "ff/engine/lock_file.h"
#include "ff/pg/pg_layout.h"
#include "tests/ff_engine/engine_fixture.h"

namespace ff::test {
namespace {

class PostgresStorage : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    DataDictionary dict;
    dict.AddField({"KOD", FieldType::String, 10, true});
    dict.AddField({"NAZ", FieldType::String, 40});
    dict.AddIndex({.name = "KOD", .keyFields = {0}, .unique = true});  // unique, ignoring case
    ASSERT_EQ(Create("ZAK0001", dict), kOk);
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 2000; ++i) rows.push_back({"Kód" + std::to_string(i), std::string("x")});
    ASSERT_EQ(engine().InsertRows(db_, "ZAK0001", {"KOD", "NAZ"}, rows), kOk);
    raw_ = pg::Connection::Open(path_);
    raw_->Exec("ANALYZE \"ZAK0001\"");
  }
  std::unique_ptr<pg::Connection> raw_;  // beside the engine, on the same schema
};

TEST_P(PostgresStorage, IntegrityCheckFindsWhatWasDamagedBehindTheEngine) {
  std::string finding;
  ASSERT_EQ(engine().CheckIntegrity(db_, IntegrityDepth::Press, &finding), kOk) << finding;
  raw_->Exec("DROP INDEX \"$ix1:KOD\"");
  EXPECT_EQ(engine().CheckIntegrity(db_, IntegrityDepth::Press, &finding), kErrDamaged);
  EXPECT_EQ(finding, "index KOD of table ZAK0001 is missing");
  raw_->Exec("ALTER TABLE \"ZAK0001\" DROP COLUMN \"NAZ\"");
  EXPECT_EQ(engine().CheckIntegrity(db_, IntegrityDepth::Press, &finding), kErrDamaged);
  EXPECT_EQ(finding, "table ZAK0001 has 1 columns for 2 fields");
}

// The press's holder gets a backup of a sound database only: the check
// runs first, and damage leaves no dump.
TEST_P(PostgresStorage, ThePressBacksUpASoundDatabaseOnly) {
  PressHolder holder;
  ASSERT_EQ(engine().HoldPress(db_, ThisProcess(), &holder), kOk);
  raw_->Exec("DROP INDEX \"$ix1:KOD\"");
  std::string file;
  const Status refused = engine().Backup(db_, "4.00", &file);
  EXPECT_EQ(refused, kErrDamaged);
  EXPECT_EQ(refused.message(), "index KOD of table ZAK0001 is missing");
  const std::filesystem::path backups = dir_ / "backups";
  EXPECT_TRUE(!std::filesystem::exists(backups) || std::filesystem::is_empty(backups));
}

TEST_P(PostgresStorage, ACaseInsensitiveSearchIsServedByTheFoldedIndex) {
  bool found = false;
  Row row;
  ASSERT_EQ(engine().Locate(db_, "ZAK0001", "KOD", std::string("KÓD1234"), {true, false}, &found,
                            &row),
            kOk);
  ASSERT_TRUE(found);
  EXPECT_EQ(row.values[0], Value(std::string("Kód1234")));
  // The plan of the statement Locate runs, with the key the engine folds.
  const pg::Result plan = raw_->Exec(
      "EXPLAIN SELECT * FROM \"ZAK0001\" WHERE " + pg::FoldSql("\"KOD\"") + " = 'kód1234'");
  std::string text;
  for (int r = 0; r < plan.Rows(); ++r) text += std::string(plan.Text(r, 0)) + "\n";
  EXPECT_NE(text.find("Index Scan using \"$ix1:KOD\""), std::string::npos) << text;
}

TEST_P(PostgresStorage, ARehearsalsCopyIsTheSessionsAloneAndGoesWithIt) {
  auto session = OtherSession();
  DatabaseId source = 0, copy = 0;
  ASSERT_EQ(session->OpenDatabase("db", &source), kOk);
  std::string alias;
  ASSERT_EQ(session->Snapshot(source, &alias), kOk);
  ASSERT_EQ(session->OpenDatabase(alias, &copy), kOk);
  DatabaseId elsewhere = 0;
  EXPECT_EQ(engine().OpenDatabase(alias, &elsewhere), kErrNoSuchAlias);  // another session

  std::int64_t rowId = 0;
  ASSERT_EQ(session->InsertRow(copy, "ZAK0001", {{"KOD", std::string("new")}}, &rowId), kOk);
  std::int64_t inCopy = 0, inSource = 0;
  ASSERT_EQ(session->CountRows(copy, "ZAK0001", &inCopy), kOk);
  ASSERT_EQ(session->CountRows(source, "ZAK0001", &inSource), kOk);
  EXPECT_EQ(inCopy, 2001);
  EXPECT_EQ(inSource, 2000);
  EXPECT_EQ(session->InsertRow(copy, "ZAK0001", {{"KOD", std::string("KÓD7")}}, &rowId),
            kErrUnique);  // its indexes came along

  // The server drops it as the session's connection ends (a moment after).
  session.reset();
  std::int64_t left = 1;
  for (int i = 0; i < 500 && left; ++i) {
    left = raw_->Scalar("SELECT count(*) FROM pg_class WHERE relpersistence = 't' AND "
                        "relname = 'ZAK0001'");
    if (left) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(left, 0);
}

// Nested transactions whose savepoints are released late: a failure
// undoes exactly its own level (the committed levels inside it included)
// and leaves the outer transaction usable; what commits stays.
TEST_P(PostgresStorage, NestedTransactionsUndoExactlyTheirOwnLevel) {
  raw_->Exec("CREATE TEMP TABLE t(v text)");
  const auto has = [&](const char* v) {
    return raw_->Scalar("SELECT count(*) FROM t WHERE v = $1", {pg::Param{v, false}}) == 1;
  };
  {
    pg::Transaction outer(*raw_);
    raw_->Exec("INSERT INTO t VALUES ('kept')");
    for (int round = 0; round < 100; ++round) {
      pg::Transaction level(*raw_);
      raw_->Exec("INSERT INTO t VALUES ('r" + std::to_string(round) + "')");
      level.Commit();
    }
    {
      pg::Transaction failing(*raw_);
      {
        pg::Transaction inner(*raw_);
        raw_->Exec("INSERT INTO t VALUES ('inner')");
        inner.Commit();
      }
      raw_->Exec("INSERT INTO t VALUES ('undone')");
      EXPECT_THROW(raw_->Exec("SELECT 1/0"), pg::PgError);
      EXPECT_THROW(failing.Commit(), pg::PgError);
    }
    EXPECT_FALSE(raw_->TransactionFailed());
    {
      pg::Transaction inner(*raw_);
      raw_->Exec("INSERT INTO t VALUES ('after')");
      inner.Commit();
    }
    outer.Commit();
  }
  EXPECT_FALSE(raw_->InTransaction());
  EXPECT_TRUE(has("kept") && has("r0") && has("r99") && has("after"));
  EXPECT_FALSE(has("inner") || has("undone"));
  EXPECT_EQ(raw_->Scalar("SELECT count(*) FROM t"), 102);
}

INSTANTIATE_TEST_SUITE_P(, PostgresStorage, ::testing::Values(Storage::Postgres), StorageName);

}  // namespace
}  // namespace ff::test
