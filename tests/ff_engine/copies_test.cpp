// Copies (snapshot, backup) of a database taken inside a unit of work.
#include "tests/ff_engine/engine_fixture.h"

namespace ff::test {
namespace {

// A copy is not taken inside a unit of work: it is refused at once (it used
// to wait for the unit forever, holding the file).
TEST_P(EngineTest, CopiesInsideAUnitAreRefusedAndTheUnitGoesOn) {
  ASSERT_EQ(engine().BeginUnit(db_), kOk);
  HistoryEntry entry;
  entry.outcome = "stamped";
  ASSERT_EQ(engine().AppendHistory(db_, entry), kOk);
  std::string alias, file;
  EXPECT_EQ(engine().Snapshot(db_, &alias), kErrInvalidState);
  EXPECT_EQ(engine().Backup(db_, "4.01", &file), kErrInvalidState);
  ASSERT_EQ(engine().CommitUnit(db_), kOk);
  EXPECT_EQ(engine().Snapshot(db_, &alias), kOk);
  EXPECT_EQ(engine().Backup(db_, "4.01", &file), kOk);
  std::vector<HistoryEntry> entries;
  ASSERT_EQ(engine().ReadHistory(db_, &entries), kOk);
  EXPECT_EQ(entries.size(), 1u);
}

}  // namespace
}  // namespace ff::test
