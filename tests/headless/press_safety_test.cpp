// The press's way back and its record, with the built programs on real
// files: backups kept to the configured count and restored with zelvan-db,
// the history of a press killed mid-way, a disk that fills during the
// backup, a rehearsal killed mid-way, and what a killed restore leaves.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "ff/engine/lock_file.h"
#include "migration/step.h"
#include "tests/headless/programs.h"
#include "tests/migration/normal_log.h"

namespace zelvan::testing {
namespace {

namespace fs = std::filesystem;

// Large enough for a press of several seconds and a file of several MB.
constexpr std::int64_t kLargeRows = 10000;

std::string NormalLog() {
  std::string text;
  for (const std::string& line : NormalPressLog("4.00", "4.00", "4.45")) text += line + "\n";
  return text;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

class PressSafety : public ::testing::Test {
 protected:
  explicit PressSafety(std::int64_t rows = 20) : env(EnvOptions{.rows = rows}) {}

  Result Db(const std::string& args) { return RunDb(args, env.dir() + "db-stderr.txt"); }
  std::string DbErr() { return ReadFile(env.dir() + "db-stderr.txt"); }
  std::string Updater() {
    fs::copy_file(ZELVAN_UPDATER_PATH, env.dir() + "zelvan-updater",
                  fs::copy_options::overwrite_existing);
    return env.dir() + "zelvan-updater";
  }
  // The steps in the history, checked to be the chain's first ones, stamped.
  std::size_t StampedSteps() {
    const nlohmann::json history = nlohmann::json::parse(Db("history " + env.dbPath() + " --json").out);
    for (std::size_t i = 0; i < history.size(); ++i) {
      EXPECT_EQ(history[i]["source"], StepCatalogue().at(i).source) << i;
      EXPECT_EQ(history[i]["target"], StepCatalogue().at(i).target) << i;
      EXPECT_EQ(history[i]["outcome"], "stamped") << i;
    }
    return history.size();
  }

  UpgradeEnv env;
};

class LargePressSafety : public PressSafety {
 protected:
  LargePressSafety() : PressSafety(kLargeRows) {}
};

// Three presses from 4.00 under KeepBackups=2, the database restored from
// the first backup between them: each press starts again from 4.00, only
// the two newest backups of this database stay, and the files the restores
// replaced stay beside them, neither counted nor pruned.
TEST_F(PressSafety, BackupsAreKeptToTheCountAndRestoreBringsTheReleaseBack) {
  std::ofstream(env.dir() + "zelvan-server.ini")
      << "[Server]\nName=ACC\nKeepBackups=2\n[Aliases]\n0001=data/0001\n";
  const std::string backups = env.dir() + "data/backups/";
  fs::create_directories(backups);
  // Other databases' backups in the same folder, one of a name that
  // begins with this one's.
  const std::set<std::string> others = {"0001-2-4.00-20200101T000000Z.zdb",
                                        "0002-4.00-20200101T000000Z.zdb"};
  for (const std::string& name : others) fs::copy_file(env.dbPath(), backups + name);

  std::vector<std::string> written, replaced;
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(press);
    const Result run = RunCli(env, "");
    ASSERT_EQ(run.status, 0) << ReadFile(env.dir() + "stderr.txt");
    EXPECT_EQ(run.out, NormalLog());
    // The line that names what is pressed, then the backup's.
    const std::string err = ReadFile(env.dir() + "stderr.txt");
    const std::string backupLine = err.substr(err.find('\n') + 1);
    ASSERT_TRUE(err.starts_with("zelvan-updater: pressing ")) << err;
    ASSERT_TRUE(backupLine.starts_with("backup: " + backups + "0001-4.00-")) << err;
    written.push_back(backupLine.substr(8, backupLine.size() - 9));
    EXPECT_TRUE(Db("status " + env.dbPath()).out.starts_with("Release: 4.45\nSteps pending: 0\n"));
    if (press == 2) break;
    const Result restore = Db("restore " + written.front() + " " + env.dbPath());
    ASSERT_EQ(restore.status, 0) << DbErr();
    const std::string keptAs = "\nKept the file replaced (release 4.45) as ";
    const std::size_t at = restore.out.find(keptAs) + keptAs.size();
    ASSERT_TRUE(restore.out.substr(at).starts_with(backups + "0001-4.45-")) << restore.out;
    replaced.push_back(restore.out.substr(at, restore.out.find('\n', at) - at));
    EXPECT_EQ(Db("status " + env.dbPath()).out,
              "Release: 4.00\nSteps pending: 45 (next 4.00 -> 4.01)\nLast press: none recorded\n"
              "Press held: no\n");
  }
  std::set<std::string> kept = others;
  for (const std::string& path : {written[1], written[2]}) kept.insert(fs::path(path).filename());
  for (const std::string& path : replaced) kept.insert(fs::path(path).filename());
  EXPECT_EQ(Names(backups), kept);
  // The restored file's history (none) and the last press: every step once.
  EXPECT_EQ(StampedSteps(), StepCatalogue().size());
}

// A press frozen in a step, then killed: meanwhile a restore is refused and
// status names the press; afterwards the history holds exactly the
// committed steps (not the one it was in), and the next press carries on
// from the stored release.
TEST_F(LargePressSafety, AKilledPressLeavesTheHistoryOfItsCommittedStepsOnly) {
  const std::string good = env.dir() + "good.zdb";
  fs::copy_file(env.dbPath(), good);
  std::size_t running = 0;  // the step it was in
  bool closed = false;      // and whether it logged that step's closing line
  {
    Running press(Updater(), {"--cli", "--no-backup"}, env.dir() + "stderr.txt");
    ASSERT_TRUE(press.WaitFor("Verze 4.05 nalezena.\n")) << press.out();
    press.Freeze();
    const std::string holder = "(host " + ff::ThisProcess().host + ", pid " + std::to_string(press.pid()) + ")";
    EXPECT_EQ(Db("restore " + good + " " + env.dbPath()).status, 2);
    EXPECT_NE(DbErr().find(env.dbPath() + " is held by a press " + holder + " since "),
              std::string::npos)
        << DbErr();
    EXPECT_NE(Db("status " + env.dbPath()).out.find("\nPress held: by " + holder.substr(1, holder.size() - 2) + " since "),
              std::string::npos);
    press.Kill();
    const std::string& out = press.out();
    const std::size_t start = out.rfind("Verze ") + 6;
    while (StepCatalogue().at(running).source != out.substr(start, out.find(' ', start) - start))
      ++running;
    closed = out.find(std::string("Přechod na ") + StepCatalogue()[running].target) !=
             std::string::npos;
  }
  const nlohmann::json status = nlohmann::json::parse(Db("status " + env.dbPath() + " --json").out);
  const std::size_t committed = StampedSteps();
  ASSERT_GE(running, 5u);
  EXPECT_EQ(committed, running + (closed ? 1 : 0));
  ASSERT_LT(committed, StepCatalogue().size());
  EXPECT_EQ(status["release"], StepCatalogue().at(committed).source);
  EXPECT_EQ(status["press_held"], false);

  const Result rest = RunCli(env, "--no-backup");
  EXPECT_EQ(rest.status, 0) << ReadFile(env.dir() + "stderr.txt");
  EXPECT_TRUE(rest.out.starts_with(std::string("Aktualní verze je ") +
                                   StepCatalogue().at(committed).source + "\n"));
  EXPECT_EQ(StampedSteps(), StepCatalogue().size());
}

// The backup folder on a file system smaller than the database.
TEST_F(LargePressSafety, AFullDiskDuringTheBackupEndsThePressBeforeAnyChange) {
  const std::string full = env.dir() + "full";
  fs::create_directory(full);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=2m") != 0)
    GTEST_SKIP() << "mounting a tmpfs is not permitted here: " << std::strerror(errno);
  struct Unmount {
    std::string path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{full};
  ASSERT_GT(fs::file_size(env.dbPath()), 2u << 20);
  std::ofstream(env.dir() + "zelvan-server.ini")
      << "[Server]\nName=ACC\nBackupDir=full\n[Aliases]\n0001=data/0001\n";
  const std::string before = ReadFile(env.dbPath());

  const Result press = RunCli(env, "");
  EXPECT_EQ(press.status, 2);
  EXPECT_EQ(press.out, "Aktualní verze je 4.00\n");
  const std::string err = ReadFile(env.dir() + "stderr.txt");
  EXPECT_NE(err.find("disk full"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_empty(full)) << "a partial backup was left";
  EXPECT_TRUE(ReadFile(env.dbPath()) == before) << "the database was changed";
  EXPECT_TRUE(Db("status " + env.dbPath()).out.starts_with("Release: 4.00\n"));
  EXPECT_EQ(Db("history " + env.dbPath()).out, "");
}

// The snapshot lives in a temporary file that no name reaches, so a
// rehearsal killed mid-way leaves nothing behind.
TEST_F(LargePressSafety, ARehearsalKilledMidWayLeavesNothingBehind) {
  const std::string tmp = env.dir() + "tmp/";
  fs::create_directory(tmp);
  const auto before = FilesUnder(env.dir() + "data");
  {
    Running rehearsal(Updater(), {"--cli", "--rehearse"}, env.dir() + "stderr.txt",
                      {"TMPDIR=" + tmp});
    ASSERT_TRUE(rehearsal.WaitFor("Verze 4.05 nalezena.\n")) << rehearsal.out();
    rehearsal.Freeze();
    const std::vector<std::string> open = OpenFilesIn(rehearsal.pid(), tmp);
    EXPECT_FALSE(open.empty()) << "no snapshot in " << tmp;
    for (const std::string& file : open) EXPECT_TRUE(file.ends_with(" (deleted)")) << file;
    rehearsal.Kill();
  }
  EXPECT_TRUE(fs::is_empty(tmp));
  EXPECT_EQ(FilesUnder(env.dir() + "data"), before);
  EXPECT_TRUE(Db("status " + env.dbPath()).out.starts_with("Release: 4.00\n"));
}

// Whether process `pid` has ended (a zombie not yet waited for, or gone).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t name = line.rfind(')');
  return name == std::string::npos || line.size() < name + 3 || line[name + 2] == 'Z';
}

// A restore killed while it writes its copy beside the database leaves
// that copy (and its side files); the next restore, or the next press's
// backup, removes them.
TEST_F(LargePressSafety, WhatAKilledRestoreLeftGoesWithTheNextRestoreOrPress) {
  const std::string good = env.dir() + "good.zdb";
  fs::copy_file(env.dbPath(), good);
  const std::string data = env.dir() + "data/", backups = data + "backups/";
  // Hidden files beside the database, partial files among its backups.
  const auto leftovers = [&] {
    std::set<std::string> found;
    for (const std::string& name : Names(data))
      if (name.starts_with(".")) found.insert(name);
    if (fs::exists(backups))
      for (const std::string& name : Names(backups))
        if (name.find(".partial") != std::string::npos) found.insert(name);
    return found;
  };
  struct Case {
    const char* next;
    std::function<int()> run;
  };
  const Case cases[] = {
      {"restore", [&] { return Db("restore " + good + " " + env.dbPath()).status; }},
      {"press", [&] { return RunCli(env, "").status; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    // A busy machine may let a restore run to its end between two looks:
    // then it is started again (a whole restore of the same file changes
    // nothing the test reads).
    for (int attempt = 0; attempt < 5 && leftovers().empty(); ++attempt) {
      Running restore(ZELVAN_DB_PATH, {"restore", good, env.dbPath()}, env.dir() + "db-stderr.txt");
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (leftovers().empty() && !Ended(restore.pid()) &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      restore.Kill();
    }
    ASSERT_FALSE(leftovers().empty())
        << "the restore ended before it was killed: " << ReadFile(env.dir() + "db-stderr.txt");
    EXPECT_EQ(c.run(), 0) << DbErr() << ReadFile(env.dir() + "stderr.txt");
    EXPECT_EQ(leftovers(), std::set<std::string>{});
  }
}

}  // namespace
}  // namespace zelvan::testing
