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

// The release goes into the backup's name: one that could lead the file
// elsewhere (a path separator, a NUL) or leave the name unparsed is refused,
// and nothing is written.
TEST_P(EngineTest, ABackupReleaseThatIsNoNamePartIsRefused) {
  const std::string backups = config_.backupDir;
  for (const std::string& release : {std::string("../../x"), std::string("4.0/1"), std::string(),
                                    std::string("4.0\0x", 5)}) {
    std::string file;
    EXPECT_EQ(engine().Backup(db_, release, &file), kErrBadRequest) << release;
    EXPECT_TRUE(file.empty()) << release;
  }
  EXPECT_FALSE(std::filesystem::exists(backups) && !std::filesystem::is_empty(backups));
  std::string file;
  ASSERT_EQ(engine().Backup(db_, "4.01", &file), kOk);
  EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(backups));
}

}  // namespace
}  // namespace ff::test
