// Shop data stays the owner's: a database zelvan-db creates, and the
// write-ahead files the engine opens beside it, grant nothing to others.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/headless/programs.h"
#include "tests/support/upgrade_env.h"
#include "tools/sample/database_file.h"

namespace zelvan::testing {
namespace {

namespace fs = std::filesystem;

TEST(FileModes, ACreatedDatabaseAndItsWriteAheadFilesAreTheOwnersAlone) {
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  const mode_t before = ::umask(022);  // the usual one, which leaves files readable to all
  const std::string file = env.dir() + "new.zdb";
  const Result created = RunDb("create " + file + " --rows 3", env.dir() + "stderr.txt");
  ::umask(before);
  ASSERT_EQ(created.status, 0) << ReadFile(env.dir() + "stderr.txt");
  const auto others = fs::perms::group_all | fs::perms::others_all;
  EXPECT_EQ(fs::status(file).permissions() & others, fs::perms::none);

  sample::DatabaseFile open(file);
  ASSERT_EQ(open.service().InsertRows(open.id(), "URT0000", {"URT_KOD"}, {{"zz"}}), ff::kOk);
  for (const char* suffix : {"-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    ASSERT_TRUE(fs::exists(file + suffix));
    EXPECT_EQ(fs::status(file + suffix).permissions() & others, fs::perms::none);
  }
}

}  // namespace
}  // namespace zelvan::testing
