/*
 * Checks the updater without a window at two levels: HeadlessView and ExitStatus called directly,
 * and the whole program started through RunCli against a temporary UpgradeEnv. For a program run,
 * the log is expected on stdout, notices and errors on stderr, and the outcome in the exit status;
 * several tests then read the database or its files to see what really changed. RunCli leaves
 * stderr in stderr.txt under the environment's directory, and the next run replaces it, so it has
 * to be read before another run starts.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <map>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/headless.h"
#include "tests/headless/programs.h"
#include "tests/migration/normal_log.h"
#include "tests/support/upgrade_env.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::FilesUnder;
using testing::EnvOptions;
using testing::ReadFile;
using testing::Result;
using testing::RunCli;
using testing::UpgradeEnv;

// Scripts depend on these numbers. Status 2 is not for failed steps alone: the command-line tests
// below expect it for usage errors too.
TEST(Headless, ExitStatusTellsTheOutcome) {
  EXPECT_EQ(ExitStatus(RunOutcome::Completed), 0);
  EXPECT_EQ(ExitStatus(RunOutcome::Withheld), 1);
  EXPECT_EQ(ExitStatus(RunOutcome::Failed), 2);
  EXPECT_EQ(ExitStatus(RunOutcome::NotInChain), 3);
}

TEST(Headless, ProgressBarOnlyWhenAsked) {
  char* text = nullptr;
  std::size_t size = 0;
  // open_memstream sets text and size when the stream is flushed or closed, so both are read only
  // after fclose; the buffer is then the caller's to free.
  FILE* status = open_memstream(&text, &size);
  // Both views write to the same stream. The quiet one goes first, so the check that the text
  // starts with the other's bar also proves that the quiet one wrote nothing.
  HeadlessView quiet(stdout, status, false);
  quiet.SetGaugeRange(0, 100);
  quiet.SetGaugePosition(50);
  HeadlessView bar(stdout, status, true);
  bar.SetStep(12, 45, "4.11 -> 4.12");
  bar.SetGaugeRange(0, 100);
  bar.SetGaugePosition(50);
  bar.ShowError("Špatně nastavený server nebo alias", "disk full");
  fclose(status);
  const std::string written(text, size);
  free(text);
  // The bar is 40 characters wide, so 50 % is 20 marks and 20 blanks. The seconds after it vary
  // from run to run and are left out of the comparison.
  const std::string bar50 = "\rstep 12/45 4.11 -> 4.12 [####################                    ]  50% ";
  ASSERT_TRUE(written.starts_with("\rstep 12/45 4.11 -> 4.12 [")) << written;
  EXPECT_NE(written.find(bar50), std::string::npos) << written;
  // ShowError ends the bar's line first, then prints the detail before the message, the reverse of
  // its arguments.
  EXPECT_TRUE(written.ends_with(" s\ndisk full\nŠpatně nastavený server nebo alias\n"))
      << written;
}

// What a terminal shows of `bytes`: a carriage return goes back to the
// start of the line, which the following bytes overwrite; each step's
// seconds read "T".
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> screen;
  std::string line;
  std::size_t column = 0;
  // Closes a screen line. Trailing blanks go, as they cannot be seen; on a line of blanks only,
  // find_last_not_of gives npos, npos + 1 wraps to 0 and the whole line is erased.
  const auto endLine = [&] {
    line.erase(line.find_last_not_of(' ') + 1);
    screen.push_back(std::regex_replace(line, std::regex(R"(\d+\.\d s$)"), "T s"));
    line.clear();
    column = 0;
  };
  // A carriage return moves the column but erases nothing, so "abc\rx" shows as "xbc": a bar not
  // fully overwritten by a log line would leave its tail in the result. Columns count bytes, so an
  // accented letter in UTF-8 takes more than one.
  for (const char c : bytes) {
    if (c == '\r') column = 0;
    else if (c == '\n') endLine();
    else if (column < line.size()) line[column++] = c;
    else line += c, ++column;
  }
  // Text after the last newline is on the screen too.
  if (!line.empty()) endLine();
  return screen;
}

// On a terminal, log lines (stdout) and the bar (stderr) share the screen:
// each step that runs keeps one line, below its log lines, whether it ran
// server tasks, several or none.
TEST(Headless, EachStepKeepsOneProgressLineOnATerminal) {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* terminal = open_memstream(&text, &size);
  // One stream stands for both stdout and stderr, which keeps log lines and bar in the order a
  // terminal would receive them.
  HeadlessView view(terminal, terminal, true);
  view.SetStep(1, 3, "4.00 -> 4.01");  // two tables, each a server task
  view.LogLine("Verze 4.0 nalezena.");
  view.SetGaugeRange(0, 100);
  view.SetGaugePosition(40);
  view.LogLine("Tabulka A");
  // The second task starts again from 0 within the same step, and must reuse the step's line and
  // not begin another.
  view.SetGaugeRange(0, 100);
  view.SetGaugePosition(100);
  view.LogLine("Tabulka B");
  view.EndStep();
  view.SetStep(2, 3, "4.01 -> 4.02");  // no server task
  view.LogLine("Generování tabulky X");
  // No gauge was set in this step, yet EndStep must still leave a full bar at 100 %.
  view.EndStep();
  view.SetStep(3, 3, "4.02 -> 4.03");  // ends with an error
  view.SetGaugeRange(0, 100);
  view.SetGaugePosition(30);
  // The error arrives without EndStep, so the bar stays where it was: 30 % of 40 is 12 marks and
  // 28 blanks.
  view.ShowError("Špatně nastavený server nebo alias", "disk full");
  fclose(terminal);
  const std::string written(text, size);
  free(text);
  const std::string full = "[" + std::string(40, '#') + "] 100% T s";
  EXPECT_EQ(Screen(written),
            (std::vector<std::string>{
                "Verze 4.0 nalezena.", "Tabulka A", "Tabulka B", "step 1/3 4.00 -> 4.01 " + full,
                "Generování tabulky X", "step 2/3 4.01 -> 4.02 " + full,
                "step 3/3 4.02 -> 4.03 [" + std::string(12, '#') + std::string(28, ' ') +
                    "]  30% T s",
                "disk full", "Špatně nastavený server nebo alias"}))
      << written;
}

TEST(Headless, RunsTheUpgradeWithLogOnStdout) {
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  env.CreateEmptyDatabase();
  // The owner table, which carries the release, is all this run needs: at 4.45 no step is left to
  // touch other tables.
  env.CreateOwnerTable("4.45");
  const Result done = RunCli(env, "");
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Aktualní verze je 4.45\n");

  const Result wrongAlias = RunCli(env, "--alias 9999");
  EXPECT_EQ(wrongAlias.status, 2);
  EXPECT_EQ(wrongAlias.out, "");
  EXPECT_EQ(ReadFile(env.dir() + "stderr.txt"),
            "alias \"9999\" is not served by ACC@127.0.0.1 (single-user, " + env.dir() +
                "zelvan-server.ini)\nŠpatně nastavený server nebo alias\n");
}

TEST(Headless, AReleaseOutsideTheChainExitsWithThree) {
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  env.CreateEmptyDatabase();
  env.CreateOwnerTable("9.99");
  // The stored text must equal a release of the chain exactly: "4.45 " with its trailing blank is
  // refused, neither trimmed nor taken as 4.45.
  for (const std::string release : {"9.99", "", "4.5", "4.45 "}) {
    env.SetRelease(release);
    const Result outside = RunCli(env, "");
    EXPECT_EQ(outside.status, 3) << release;
    EXPECT_EQ(outside.out, "Aktualní verze je " + release + "\n");
    EXPECT_NE(ReadFile(env.dir() + "stderr.txt").find("not a release of the chain"),
              std::string::npos);
    // A refused release is left as it was found.
    EXPECT_EQ(env.Release(), release);
  }
}

TEST(Headless, AWithheldStampExitsWithOne) {
  UpgradeEnv env;
  env.SetRelease("4.02");
  // With this field already in the table, the step from 4.02 to 4.03 runs but is not stamped. The
  // log ends with the line saying so, and no later step starts.
  env.AddField("SOR0001", "SOR_MJ2", ff::FieldType::String, 2);
  // Single-user: the server's name alone (a host would be refused).
  const Result withheld = RunCli(env, "--server ACC@");
  EXPECT_EQ(withheld.status, 1);
  EXPECT_EQ(withheld.out, "Aktualní verze je 4.02\nVerze 4.02 nalezena.\n"
                          "Aktualizuji tabulku sortimentu.\n"
                          "Chyba - přechod na 4.03 nedokončen úspěšně\n");
}

TEST(Headless, OnePressCarriesTheSampleTo445) {
  UpgradeEnv env;
  const Result press = RunCli(env, "");
  EXPECT_EQ(press.status, 0) << ReadFile(env.dir() + "stderr.txt");
  std::string expected;
  for (const std::string& line : testing::NormalPressLog("4.00", "4.00", "4.45"))
    expected += line + "\n";
  // The comparison is exact, so the backup notice and the line naming the database must not appear
  // on stdout.
  EXPECT_EQ(press.out, expected);
  EXPECT_EQ(env.Release(), "4.45");
  // No terminal, so no progress bar: stderr names what is pressed, then
  // the backup.
  const std::string backup = env.dir() + "data/backups/";
  const std::string pressing = "zelvan-updater: pressing protocol single-user, server \"ACC\", "
                               "alias \"0001\", file " + env.dbPath() + " (by " +
                               env.dir() + "zelvan-server.ini)\n";
  const std::string err = ReadFile(env.dir() + "stderr.txt");
  ASSERT_TRUE(err.starts_with(pressing + "backup: " + backup + "0001-4.00-")) << err;
  const std::string backupLine = err.substr(pressing.size());
  // Cuts the path out of the line: 8 characters of "backup: " in front and the newline at the end,
  // 9 in all. This holds only while the backup line is the last on stderr.
  EXPECT_TRUE(fs::is_regular_file(backupLine.substr(8, backupLine.size() - 9)));

  // A press with nothing to do takes no backup.
  EXPECT_EQ(RunCli(env, "").status, 0);
  // Comparing the whole of stderr is what shows that no backup was announced.
  EXPECT_EQ(ReadFile(env.dir() + "stderr.txt"), "zelvan-updater: already at 4.45, nothing to do\n");
}

// Splits text into lines without their newlines; a final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Headless, PlanAndRehearsalChangeNothingAndForetellThePress) {
  for (const char* release : {"4.00", "4.29"}) {
    SCOPED_TRACE(release);
    UpgradeEnv env;
    if (std::string(release) != "4.00") env.CarryTo(release);
    // Snapshot of the data files, compared after the plan and the rehearsal have both run. It has
    // to be taken after CarryTo, which changes them.
    const auto before = FilesUnder(env.dir() + "data");

    const Result plan = RunCli(env, "--plan");
    EXPECT_EQ(plan.status, 0) << ReadFile(env.dir() + "stderr.txt");
    const Result rehearsal = RunCli(env, "--rehearse");
    EXPECT_EQ(rehearsal.status, 0);
    std::string expected;
    for (const std::string& line : testing::NormalPressLog(release, release, "4.45"))
      expected += line + "\n";
    EXPECT_EQ(rehearsal.out, expected);
    EXPECT_EQ(FilesUnder(env.dir() + "data"), before) << "a plan or rehearsal left a trace";
    EXPECT_EQ(env.Release(), release);

    // Runs without a backup, so that the check below can expect no backups directory.
    const Result press = RunCli(env, "--no-backup");
    EXPECT_EQ(press.status, 0);
    EXPECT_EQ(press.out, rehearsal.out);
    EXPECT_FALSE(fs::exists(env.dir() + "data/backups"));

    // The plan's blocks are the steps the history then records.
    std::vector<std::string> planned, pressed;
    // In the plan's output a step's heading starts at the margin and its details are indented, so
    // the unindented lines are the steps.
    for (const std::string& line : Lines(plan.out))
      if (!line.starts_with(" ")) planned.push_back(line);
    std::vector<ff::HistoryEntry> history;
    ASSERT_EQ(env.service().ReadHistory(env.db(), &history), ff::kOk);
    // Leaves out steps recorded before the starting release: from 4.29, the first kept is "4.29 ->
    // 4.30". Comparing as text works because these releases all have one digit, a point and two
    // digits.
    for (const ff::HistoryEntry& entry : history)
      if (entry.source >= release) pressed.push_back(entry.source + " -> " + entry.target);
    EXPECT_EQ(planned, pressed);
    EXPECT_EQ(history.back().outcome, "stamped");
    EXPECT_EQ(history.back().log, testing::NormalLogBySource().at("4.44"));
  }
}

}  // namespace
}  // namespace zelvan

namespace zelvan {
namespace {

// The cases share one environment, so a run that changed the release would fail the check after it
// and after each later case.
TEST(HeadlessCommandLine, UsageErrorsExitWithTwoAndChangeNothing) {
  testing::UpgradeEnv env;
  struct Case {
    const char* args;
    int status;
    const char* stderrHas;
  };
  const Case cases[] = {
      {"--dry-run", 2, "unknown option or argument: --dry-run"},
      {"stray", 2, "unknown option or argument: stray"},
      {"--timeout 0", 2, "--timeout"},
      {"--timeout", 2, "--timeout"},
      {"--server", 2, "--server"},
      {"--version", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result result = RunCli(env, c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(ReadFile(env.dir() + "stderr.txt").find(c.stderrHas), std::string::npos)
        << ReadFile(env.dir() + "stderr.txt");
    EXPECT_EQ(env.Release(), "4.00");
  }
  EXPECT_TRUE(RunCli(env, "--version").out.starts_with("zelvan-updater 1.14\n"));
}

TEST(HeadlessCommandLine, TheAliasDefaultsToTheConfiguredOne) {
  testing::UpgradeEnv env;
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // the program starts.
  std::ofstream(env.dir() + "Vezedovo.ini")
      << "[Vezedovo]\nServerName=ACC\nVezedovo=0001\nHost=127.0.0.1\nAliasName=SHOP2\n";
  // SHOP2 is the only alias served, and it leads to the data directory 0001. The press can reach
  // 4.45 only if it took the alias from AliasName, as 0001 is not an alias here.
  std::ofstream(env.dir() + "zelvan-server.ini")
      << "[Server]\nName=ACC\n[Aliases]\nSHOP2=data/0001\n";
  const Result press = RunCli(env, "--no-backup --json");
  EXPECT_EQ(press.status, 0) << ReadFile(env.dir() + "stderr.txt");
  EXPECT_NE(press.out.find("\"release_after\": \"4.45\""), std::string::npos) << press.out;
  // From 4.00 to 4.45 the chain has 45 steps, so the count shows that the whole chain ran.
  EXPECT_NE(press.out.find("\"steps_run\": 45"), std::string::npos) << press.out;
}

}  // namespace
}  // namespace zelvan
