// Copies (snapshot, backup) of a database: inside a unit of work, their
// names, and the partial files of backups cut short.
#include <fstream>
#include <set>

#include "ff/engine/backup_files.h"
#include "ff/engine/lock_file.h"
#include "ff/pg/pg_store.h"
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

std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// The partial files of a backup cut short (no one holds their lock, as
// after a kill) go with the next backup of a press that holds the database;
// one still being written stays, and so does another database's. Pruning
// neither counts nor removes a partial file.
TEST_P(EngineTest, LeftoverPartialBackupsGoWithThePressesNextBackupLiveOnesStay) {
  config_.keepBackups = 1;
  Reopen();
  const std::string dir = config_.backupDir;
  const bool file = GetParam() == Storage::Sqlite;
  const std::string name = file ? std::filesystem::path(path_).filename().string()
                                : pg::BackupBaseName(path_, storage_->schema());
  const std::string extension(file ? kFileBackupExtension : kDumpBackupExtension);
  std::string first, second, third;
  ASSERT_EQ(engine().Backup(db_, "4.00", &first), kOk);
  const std::string cut = first + ".partial";
  for (const std::string& leftover : {cut, cut + "-journal"}) std::ofstream(leftover) << "cut";
  // A database whose name begins with this one's.
  const std::string others = dir + "/" + name + "-2-4.00-20200101T000000Z" + extension + ".partial";
  std::ofstream(others) << "another database's";
  std::unique_ptr<PartialBackup> live;  // a namesake's backup in the same folder
  ASSERT_EQ(PartialBackup::Begin(dir, name, "4.00", extension, &live), kOk);

  // Without the press no one knows whether a writer of this database is gone.
  ASSERT_EQ(engine().Backup(db_, "4.00", &second), kOk);
  EXPECT_TRUE(std::filesystem::exists(cut) && std::filesystem::exists(cut + "-journal"));
  PressHolder holder;
  ASSERT_EQ(engine().HoldPress(db_, ThisProcess(), &holder), kOk);
  ASSERT_EQ(engine().Backup(db_, "4.00", &third), kOk);
  const auto nameOf = [](const std::string& path) {
    return std::filesystem::path(path).filename().string();
  };
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{nameOf(first), nameOf(second), nameOf(third),
                                                 nameOf(others), nameOf(live->path())}));

  ASSERT_EQ(engine().PruneBackups(db_), kOk);
  EXPECT_EQ(NamesIn(dir),
            (std::set<std::string>{nameOf(third), nameOf(others), nameOf(live->path())}));
  ASSERT_EQ(live->Finish(), kOk);
  EXPECT_TRUE(std::filesystem::exists(live->target()));
}

}  // namespace
}  // namespace ff::test
