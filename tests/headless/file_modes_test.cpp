// Shop data stays the owner's: every database file the tools write (one
// zelvan-db creates, a backup, a restore's new target and the file it
// keeps), and the write-ahead files the engine opens beside it, grant
// nothing to others.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "tests/headless/programs.h"
#include "tests/support/upgrade_env.h"
#include "tools/sample/database_file.h"

namespace zelvan::testing {
namespace {

namespace fs = std::filesystem;

// What follows `marker` on its line of `text`, or "" when it is missing.
std::string After(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  if (at == std::string::npos) return {};
  const auto from = at + marker.size();
  return text.substr(from, text.find('\n', from) - from);
}

TEST(FileModes, EveryDatabaseFileTheToolsWriteAndItsWriteAheadFilesAreTheOwnersAlone) {
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  const std::string dir = env.dir();
  const std::string created = dir + "new.zdb", restored = dir + "restored.zdb";
  const std::string err = dir + "stderr.txt";
  // Each way a database file comes to be, in turn (a later one may use an
  // earlier one's file): the path of the file it wrote.
  struct Way {
    const char* what;
    std::function<std::string()> write;
  };
  const Way ways[] = {
      {"zelvan-db create",
       [&] { return RunDb("create " + created + " --rows 3", err).status == 0 ? created : ""; }},
      {"a backup",
       [&] {
         sample::DatabaseFile open(created);
         std::string file;
         return open.service().Backup(open.id(), "4.00", &file) == ff::kOk ? file : "";
       }},
      {"zelvan-db restore to a new file",
       [&] {
         return RunDb("restore " + created + " " + restored, err).status == 0 ? restored : "";
       }},
      {"the file a restore replaced, kept among the backups",
       [&] {
         const Result again = RunDb("restore " + created + " " + restored, err);
         return again.status == 0 ? After(again.out, ") as ") : "";
       }},
  };

  const auto others = fs::perms::group_all | fs::perms::others_all;
  {
    // The usual umask, which leaves new files readable to all.
    struct UsualUmask {
      const mode_t before = ::umask(022);
      ~UsualUmask() { ::umask(before); }
    } usual;
    for (const Way& way : ways) {
      SCOPED_TRACE(way.what);
      const std::string file = way.write();
      ASSERT_FALSE(file.empty()) << ReadFile(err);
      ASSERT_TRUE(fs::is_regular_file(file)) << file;
      EXPECT_EQ(fs::status(file).permissions() & others, fs::perms::none) << file;
    }
  }

  sample::DatabaseFile open(created);
  ASSERT_EQ(open.service().InsertRows(open.id(), "URT0000", {"URT_KOD"}, {{"zz"}}), ff::kOk);
  for (const char* suffix : {"-wal", "-shm"}) {
    SCOPED_TRACE(suffix);
    ASSERT_TRUE(fs::exists(created + suffix));
    EXPECT_EQ(fs::status(created + suffix).permissions() & others, fs::perms::none);
  }
}

}  // namespace
}  // namespace zelvan::testing
