// zelvan-db history, status and restore on real files: what the presses of
// the chain recorded, who holds a database, and a restore that is refused
// (changing nothing) or replaces the file whole, keeping the file replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <SQLiteCpp/Database.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "ff/dictionary/result.h"
#include "ff/engine/lock_file.h"
#include "tests/tools/temp_folder.h"
#include "tests/tools/zelvan_db_run.h"
#include "tools/carry/carry.h"
#include "tools/sample/database_file.h"
#include "tools/sample/sample.h"

namespace zelvan::testing {
namespace {

namespace fs = std::filesystem;

// Every file below `folder` with its bytes.
std::map<std::string, std::string> TreeOf(const std::string& folder) {
  // Keyed by full path, so comparing two of these maps shows a file changed, added or removed.
  // Folders are walked but not recorded, so an empty one leaves no trace.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) tree[entry.path().string()] = ReadBytes(entry.path().string());
  return tree;
}

// A backup of the file at `path` as a press takes it ("backups" beside it).
std::string BackupOf(const std::string& path, const std::string& release) {
  // This object keeps the database open until the function returns. Callers can then copy the
  // backup or start a restore, which is refused while the file is open elsewhere.
  sample::DatabaseFile db(path);
  ff::PressHolder holder;
  EXPECT_EQ(db.service().HoldPress(db.id(), ff::ThisProcess(), &holder), ff::kOk);
  std::string backup;
  EXPECT_EQ(db.service().Backup(db.id(), release, &backup), ff::kOk);
  return backup;
}

// Gives names without contents and does not descend, but a folder counts as an entry: "backups"
// appears by name in an expected set below.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.insert(entry.path().filename().string());
  return files;
}

// A sample at 4.00 carried to 4.03 by the chain: three steps recorded.
class ZelvanDbPress : public ::testing::Test {
 protected:
  // Each test gets its own folder and database, so a restore in one cannot disturb another.
  void SetUp() override {
    sample::CreateSample4_00(file, {.rows = 30});
    pressLog = carry::CarryToRelease(file, "4.03").log;
  }
  // Declared before file, whose initializer builds its path from it.
  TempFolder folder;
  const std::string file = folder / "0001.zdb";
  // What CarryToRelease returned as its log, kept to be compared with the log lines stored in the
  // history.
  std::vector<std::string> pressLog;
};

TEST_F(ZelvanDbPress, HistoryListsEveryStepWithItsLogOldestFirst) {
  const Outcome text = ZelvanDbRun({"history", file});
  ASSERT_EQ(text.status, 0) << text.err;
  // The two groups capture a step's source and target release; the other columns vary with clock
  // and machine, so only their form is fixed.
  const std::regex line(
      R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  (4\.0\d) -> (4\.0\d)  stamped  \d+\.\d{3} s  host \S+  user \S+  updater 1\.14)");
  std::vector<std::string> steps;
  std::istringstream lines(text.out);
  for (std::string each; std::getline(lines, each);) {
    // The match points into the current line, so both groups are copied into steps before the next
    // getline overwrites it.
    std::smatch match;
    ASSERT_TRUE(std::regex_match(each, match, line)) << each;
    steps.push_back(match[1].str() + " -> " + match[2].str());
  }
  // Fixes the number of steps as well as their order, oldest first.
  EXPECT_EQ(steps, (std::vector<std::string>{"4.00 -> 4.01", "4.01 -> 4.02", "4.02 -> 4.03"}));

  const Outcome json = ZelvanDbRun({"history", file, "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const nlohmann::json entries = nlohmann::json::parse(json.out);
  ASSERT_EQ(entries.size(), 3u);
  // The steps' own lines are the press's log after its opening line.
  std::vector<std::string> logged;
  // Log lines of all steps are joined in order, so one comparison finds a line that is missing,
  // doubled or stored under a step out of turn.
  for (const auto& entry : entries) {
    EXPECT_EQ(entry["outcome"], "stamped");
    // Compared as text, which agrees with time order for timestamps that start with the year and
    // have a fixed width. Equal values pass, as a step may end within the millisecond it began.
    EXPECT_GE(entry["ended"].get<std::string>(), entry["started"].get<std::string>());
    for (const auto& each : entry["log"]) logged.push_back(each);
  }
  EXPECT_EQ(logged, std::vector<std::string>(pressLog.begin() + 1, pressLog.end()));
  EXPECT_EQ(entries[2]["source"], "4.02");
  EXPECT_EQ(entries[2]["target"], "4.03");
}

TEST_F(ZelvanDbPress, StatusGivesReleasePendingStepsLastPressAndHolder) {
  // Host, user and start time depend on the machine and the moment, so the expected text is built
  // from what the history reports.
  const nlohmann::json history = nlohmann::json::parse(ZelvanDbRun({"history", file, "--json"}).out);
  const std::string by = "(host " + history[0]["host"].get<std::string>() + ", user " +
                         history[0]["user"].get<std::string>() + ", updater 1.14)";
  // The three recorded steps are reported as one press: it starts with the first step and runs
  // from that step's source, 4.00, to the last step's target, 4.03.
  const std::string lastPress =
      "Last press: " + history[0]["started"].get<std::string>() + ", from 4.00 to 4.03, stamped " + by;
  const Outcome status = ZelvanDbRun({"status", file});
  EXPECT_EQ(status.status, 0) << status.err;
  // The whole chain from 4.00 to 4.45 has 45 steps; three are done, which leaves 42.
  EXPECT_EQ(status.out, "Release: 4.03\nSteps pending: 42 (next 4.03 -> 4.04)\n" + lastPress +
                            "\nPress held: no\n");

  // A press holding the file is named, in text and JSON.
  const std::time_t since = std::time(nullptr) - 90;
  // The lock lasts as long as this pointer owns it, so it has to outlive both status calls that
  // expect a holder.
  std::unique_ptr<ff::FileLock> press;
  ASSERT_EQ(ff::LockDatabaseFile(file, ff::LockSlot::Press, true, {"shop-pc", 4242, since}, &press,
                                 nullptr),
            ff::kOk);
  const Outcome held = ZelvanDbRun({"status", file});
  // Only the time in this holder matters for the expected text; host and pid are left blank
  // because they are written out just before it.
  EXPECT_TRUE(held.out.ends_with("Press held: by host shop-pc, pid 4242 since " +
                                 ff::HolderSince({"", 0, since}) + "\n"))
      << held.out;
  const nlohmann::json json = nlohmann::json::parse(ZelvanDbRun({"status", file, "--json"}).out);
  EXPECT_EQ(json["release"], "4.03");
  EXPECT_EQ(json["steps_pending"], 42);
  EXPECT_EQ(json["next_step"], nlohmann::json({{"source", "4.03"}, {"target", "4.04"}}));
  EXPECT_EQ(json["last_press"]["source"], "4.00");
  EXPECT_EQ(json["last_press"]["reached"], "4.03");
  EXPECT_EQ(json["last_press"]["steps"], 3);
  EXPECT_EQ(json["press_held"], true);
  EXPECT_EQ(json["press_holder"]["host"], "shop-pc");
  EXPECT_EQ(json["press_holder"]["pid"], 4242);
  // Gives up the lock before the loop below opens the same file.
  press.reset();

  // Pending steps from the ends of the chain and from outside it.
  const std::pair<const char*, const char*> releases[] = {
      {"4.00", "Steps pending: 45 (next 4.00 -> 4.01)"},
      {"4.45", "Steps pending: 0"},
      {"9.99", "Steps pending: unknown, 9.99 is not a release of the chain 4.00 to 4.45"},
  };
  for (const auto& [release, pending] : releases) {
    {
      // The inner scope closes the database before zelvan-db reads it.
      sample::DatabaseFile db(file);
      std::vector<ff::Row> rows;
      ASSERT_EQ(db.service().ReadRows(db.id(), "VLA0000", 0, 1, &rows), ff::kOk);
      // Only the release stamp is overwritten, through the row id just read; the recorded history
      // stays as the press left it, so the pending count has to follow the stamp.
      ASSERT_EQ(db.service().UpdateRow(db.id(), "VLA0000", rows[0].rowId, {{"VLA_VER", release}}),
                ff::kOk);
    }
    // The newlines on both sides make this a match of a whole line, so "Steps pending: 0" cannot
    // be satisfied by the beginning of a longer one.
    EXPECT_NE(ZelvanDbRun({"status", file}).out.find(std::string("\n") + pending + "\n"),
              std::string::npos)
        << release;
  }
}

// Overwrites the root page of an index of the assortment: the file still
// opens as a Zelvan database but fails its integrity check.
void DamageAnIndex(const std::string& path) {
  // SQLite numbers pages from 1, so page n starts at byte (n - 1) * pageSize: page 5 of 4096 bytes
  // starts at 16384.
  int page = 0, pageSize = 0;
  {
    // The connection is closed at the end of this scope, before the file is rewritten as plain
    // bytes.
    SQLite::Database db(path, SQLite::OPEN_READONLY);
    page = db.execAndGet("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND "
                         "tbl_name = 'SOR0001' LIMIT 1")
               .getInt();
    pageSize = db.execAndGet("PRAGMA page_size").getInt();
  }
  // Page 1 holds the file header and the root of the schema. With that overwritten, the file would
  // no longer open as a database, which is a different refusal from the one wanted here.
  ASSERT_GT(page, 1);
  std::string bytes = ReadBytes(path);
  // Replaces exactly one page by as many filler bytes, so the file keeps its length and every
  // other page its place.
  bytes.replace(static_cast<std::size_t>(page - 1) * pageSize, pageSize, pageSize, '\x5a');
  WriteBytes(path, bytes);
}

TEST_F(ZelvanDbPress, RestoreIsRefusedAndChangesNothing) {
  const std::string good = folder / "good.zdb";
  sample::CreateSample4_00(good, {.rows = 5});
  const std::string text = folder / "notes.txt";
  WriteBytes(text, "Not a database.\n");
  const std::string foreign = folder / "foreign.db";
  // A real SQLite file, but without Zelvan's tables, unlike the text file above. The temporary
  // object closes it at the end of the statement.
  SQLite::Database(foreign, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec("CREATE TABLE t(x)");
  const std::string damaged = folder / "damaged.zdb";
  // The damage goes into a copy, because good is still needed as the valid backup in the cases
  // about holders.
  fs::copy_file(good, damaged);
  DamageAnIndex(damaged);

  const std::time_t since = std::time(nullptr) - 60;
  const std::string at = ff::HolderSince({"", 0, since});
  // Each case: the backup, what holds the file meanwhile, the refusal.
  struct Case {
    std::string backup;
    // Called just before the restore. Whatever it returns stays held until the pointer is
    // destroyed, and shared_ptr<void> lets a lock and an open database share one type.
    std::function<std::shared_ptr<void>()> hold;
    std::string refusal;
  };
  const auto lock = [&](ff::LockSlot slot, ff::PressHolder holder) {
    // Slot and holder are captured by value because the returned function runs long after this
    // call has ended.
    return [this, slot, holder]() -> std::shared_ptr<void> {
      std::unique_ptr<ff::FileLock> taken;
      EXPECT_EQ(ff::LockDatabaseFile(file, slot, true, holder, &taken, nullptr), ff::kOk);
      return std::shared_ptr<ff::FileLock>(std::move(taken));
    };
  };
  // An empty pointer: the file is free while the restore runs, so the refusal must come from the
  // backup itself.
  const auto nothing = [] { return std::shared_ptr<void>(); };
  // The refusals are compared as prefixes, so the one for the damaged file can stop before the
  // details of the integrity check. The last three cases use a good backup, which leaves the
  // holder as the only reason to refuse.
  const Case cases[] = {
      {text, nothing, text + " is not a Zelvan database; nothing restored"},
      {foreign, nothing, foreign + " is not a Zelvan database; nothing restored"},
      {damaged, nothing, damaged + " fails the integrity check: "},
      {good, lock(ff::LockSlot::Press, {"shop-pc", 4242, since}),
       file + " is held by a press (host shop-pc, pid 4242) since " + at + "; nothing restored"},
      {good, lock(ff::LockSlot::Serve, {"db-host", 77, since}),
       file + " is held by a zelvan-server (host db-host, pid 77) since " + at +
           "; nothing restored"},
      {good, [&] { return std::make_shared<sample::DatabaseFile>(file); },
       file + " is open in another program; nothing restored"},
  };
  // Taken after all the backups have been made, so that a difference later on can only come from
  // the cases.
  const std::string before = ReadBytes(file);
  const std::set<std::string> files = FilesIn(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    Outcome outcome;
    {
      // The hold ends with this scope, before the folder is listed, so a lock of the test's own is
      // not mistaken for one left behind.
      const std::shared_ptr<void> held = c.hold();
      outcome = ZelvanDbRun({"restore", c.backup, file});
    }
    EXPECT_EQ(outcome.status, 2);
    // rfind with position 0 can match at the start only, which makes this a prefix test.
    EXPECT_EQ(outcome.err.rfind("zelvan-db: " + c.refusal, 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(FilesIn(folder.path()), files) << "a copy or lock was left behind";
  }
  EXPECT_EQ(ZelvanDbRun({"info", good}).status, 0) << "the backup itself was changed";
}

TEST_F(ZelvanDbPress, RestoreReplacesTheFileWholeAndDropsItsStaleLog) {
  const std::string backup = folder / "backup.zdb";
  sample::CreateSample4_00(backup, {.rows = 7});
  // Read before the restore, to be compared with the rows of the restored file at the end.
  const std::string backupRows = ZelvanDbRun({"rows", backup, "SOR0001"}).out;
  // The file's own write-ahead log, left as a crash would leave it: read
  // into the restored file, it would bring the old rows back.
  {
    sample::DatabaseFile db(file);
    ASSERT_EQ(db.service().InsertRows(db.id(), "URT0000", {"URT_KOD"}, {{"zz"}}), ff::kOk);
    // Copied while the database is still open, because SQLite normally folds the log into the file
    // and deletes it when the last connection closes.
    fs::copy_file(file + "-wal", folder / "stale-wal");
  }
  // SQLite finds a log by its name, the database's name with "-wal" added. The copy gets that name
  // only now, when closing the database can no longer remove it.
  fs::rename(folder / "stale-wal", file + "-wal");
  ::chmod(file.c_str(), 0640);

  const Outcome restored = ZelvanDbRun({"restore", backup, file});
  ASSERT_EQ(restored.status, 0) << restored.err;
  // The expected text stops after the release and a dash, since the rest of the kept file's name
  // is not known beforehand.
  EXPECT_TRUE(restored.out.starts_with("Restored " + file + " to release 4.00 from " + backup +
                                       "\nKept the file replaced (release 4.03) as " +
                                       folder / "backups/0001.zdb-4.03-"))
      << restored.out;
  // An exact set: neither the stale log nor a working copy may remain beside the database.
  EXPECT_EQ(FilesIn(folder.path()), (std::set<std::string>{"0001.zdb", "backup.zdb", "backups"}));
  // These bits are the 0640 set on the old file, so the replacement has to take over the mode of
  // the file it replaces.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(ZelvanDbRun({"status", file}).out.starts_with(
      "Release: 4.00\nSteps pending: 45 (next 4.00 -> 4.01)\nLast press: none recorded\n"));
  EXPECT_EQ(ZelvanDbRun({"rows", file, "SOR0001"}).out, backupRows);
  // The row "zz" was added to the old file alone; had the stale log been read in, this table would
  // differ from the backup's.
  EXPECT_EQ(ZelvanDbRun({"rows", file, "URT0000"}).out, ZelvanDbRun({"rows", backup, "URT0000"}).out);
  EXPECT_EQ(ZelvanDbRun({"history", file}).out, "");
}

// The target is the database a backup goes back into, nothing else: not the
// backup itself, not a backup (arguments swapped: by its name, its folder,
// or a folder holding the source's backups), not another program's file.
TEST_F(ZelvanDbPress, RestoreRefusesATargetThatIsABackupOrAnotherProgramsFile) {
  const std::string backup = BackupOf(file, "4.03");
  // The same bytes under a name unlike a backup's, so that only the folder it lies in can give it
  // away.
  const std::string renamed = folder / "backups/0001-before-the-press.zdb";
  fs::copy_file(backup, renamed);
  const std::string archive = folder / "archive/";
  fs::create_directory(archive);
  // A backup under its own name marks this folder as one that holds backups of the file. The next
  // copy has neither a telling name nor a telling folder and is refused because of this neighbour.
  fs::copy_file(backup, archive + fs::path(backup).filename().string());
  const std::string archived = archive + "0001-old.zdb";
  fs::copy_file(backup, archived);
  const std::string foreign = folder / "foreign.db";
  SQLite::Database(foreign, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec("CREATE TABLE t(x)");
  const std::string text = folder / "notes.txt";
  WriteBytes(text, "Not a database.\n");

  const std::string swapped = "; the backup comes first, then the database file; nothing restored";
  struct Case {
    std::string backup, target, refusal;
  };
  // The first three cases have the arguments swapped, with the database given as the source; the
  // others have a target that a backup cannot go into.
  const Case cases[] = {
      {file, backup, backup + " is named like a backup" + swapped},
      {file, renamed, renamed + " lies in a backups folder" + swapped},
      {file, archived, archived + " lies among the backups of " + file + swapped},
      {file, file, file + " is the backup itself; nothing restored"},
      {backup, foreign, foreign + " is not a Zelvan database; nothing restored"},
      {backup, text, text + " is not a Zelvan database; nothing restored"},
      {backup, "postgresql://zelvan@127.0.0.1/zelvan",
       "restore replaces database files; a PostgreSQL database is restored with pg_restore "
       "--clean --if-exists -d URI BACKUP"},
  };
  const auto before = TreeOf(folder.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    const Outcome outcome = ZelvanDbRun({"restore", c.backup, c.target});
    EXPECT_EQ(outcome.status, 2);
    // The whole of stderr is compared, so nothing may precede or follow the refusal.
    EXPECT_EQ(outcome.err, "zelvan-db: " + c.refusal + "\n");
    EXPECT_EQ(outcome.out, "");
    // Compared inside EXPECT_TRUE, so a mismatch prints the message and not the bytes of every
    // file.
    EXPECT_TRUE(TreeOf(folder.path()) == before) << "a file was changed, added or removed";
  }
}

// Rolling back is one command, and so is undoing it: the file replaced is
// kept among the backups, named so that it sorts with them.
TEST_F(ZelvanDbPress, RestoreKeepsTheFileItReplacesSoThatItCanBeUndone) {
  const std::string shop = folder / "shop.zdb";
  sample::CreateSample4_00(shop, {.rows = 10});
  // Taken before the press, so it holds release 4.00 and no recorded steps.
  const std::string backup = BackupOf(shop, "4.00");
  carry::CarryToRelease(shop, "4.03");
  // Table list and history together serve as a fingerprint of the pressed database; it must come
  // back from the kept file and again after the undo.
  const std::string pressed = ZelvanDbRun({"info", shop}).out + ZelvanDbRun({"history", shop}).out;
  const std::string backups = fs::path(backup).parent_path().string();

  const std::regex kept(R"(Kept the file replaced \(release ([0-9.]+)\) as (.+)\n)");
  std::smatch match;
  const Outcome back = ZelvanDbRun({"restore", backup, shop});
  ASSERT_EQ(back.status, 0) << back.err;
  const std::string restored = "Restored " + shop + " to release 4.00 from " + backup + "\n";
  ASSERT_TRUE(back.out.starts_with(restored)) << back.out;
  const std::string keptLine = back.out.substr(restored.size());
  // The match must cover all that is left of the output, so nothing may follow the line about the
  // kept file. It refers to keptLine, which therefore has to stay alive and unchanged while the
  // groups are read.
  ASSERT_TRUE(std::regex_match(keptLine, match, kept)) << back.out;
  EXPECT_EQ(match[1], "4.03");
  const std::string replaced = match[2];
  EXPECT_EQ(fs::path(replaced).parent_path(), fs::path(backups));
  EXPECT_EQ(ZelvanDbRun({"info", replaced}).out + ZelvanDbRun({"history", replaced}).out, pressed);
  EXPECT_TRUE(ZelvanDbRun({"status", shop}).out.starts_with("Release: 4.00\n"));
  // By name: the backup of 4.00, then the file of 4.03.
  EXPECT_LT(fs::path(backup).filename(), fs::path(replaced).filename());

  // The file kept by the first restore now serves as the source: lying in the backups folder bars
  // a file from being the target, not from being the backup.
  const Outcome undone = ZelvanDbRun({"restore", replaced, shop});
  ASSERT_EQ(undone.status, 0) << undone.err;
  ASSERT_TRUE(undone.out.starts_with("Restored " + shop + " to release 4.03 from " + replaced +
                                     "\nKept the file replaced (release 4.00) as "))
      << undone.out;
  EXPECT_EQ(ZelvanDbRun({"info", shop}).out + ZelvanDbRun({"history", shop}).out, pressed);
  // The backup of 4.00, the file of 4.03 kept by the first restore and the file of 4.00 kept by
  // the undo.
  EXPECT_EQ(FilesIn(backups).size(), 3u) << "a backup or a kept file went";

  // A file that is not there yet replaces nothing and keeps nothing.
  const Outcome fresh = ZelvanDbRun({"restore", backup, folder / "new.zdb"});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  // An exact comparison, so there must be no line about a kept file.
  EXPECT_EQ(fresh.out, "Restored " + folder / "new.zdb" + " to release 4.00 from " + backup + "\n");
  EXPECT_EQ(FilesIn(backups).size(), 3u);
}

}  // namespace
}  // namespace zelvan::testing
