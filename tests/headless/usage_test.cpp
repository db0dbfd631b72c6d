// What the programs say to a person who types something wrong, has no
// display, or presses what needs no press: one line each, on stderr.
#include <gtest/gtest.h>

#include <regex>

#include "tests/headless/programs.h"
#include "tests/support/upgrade_env.h"

namespace zelvan::testing {
namespace {

TEST(UsageLines, NameTheOptionAndTheValueThenPointAtTheHelp) {
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  const std::string updater = ZELVAN_UPDATER_PATH, db = ZELVAN_DB_PATH,
                    server = ZELVAN_SERVER_PATH;
  struct Case {
    std::string command;
    std::string line;  // without "; try PROGRAM --help"
  };
  const Case cases[] = {
      {updater + " --cli --timeout abc",
       "zelvan-updater: --timeout: abc is not a whole number from 1 to 86400"},
      {updater + " --cli --timeout 0", "zelvan-updater: --timeout: 0 is not from 1 to 86400"},
      {updater + " --cli --timeout", "zelvan-updater: --timeout: the value is missing"},
      {updater + " --cli --wait soon",
       "zelvan-updater: --wait: soon is not a whole number from 0 to 86400"},
      {updater + " --cli --wait -1", "zelvan-updater: --wait: -1 is not from 0 to 86400"},
      {updater + " --cli --protocol ipx",
       "zelvan-updater: --protocol: ipx is not one of tcpip, local"},
      {updater + " --cli --dry-run", "zelvan-updater: unknown option or argument: --dry-run"},
      {updater + " --plan", "zelvan-updater: --server, --alias, --protocol, --plan, --rehearse, "
                            "--no-backup, --json and --log-file need --cli"},
      {server + " --log-level loud",
       "zelvan-server: --log-level: loud is not one of debug, error, info, trace, warn"},
      {server + " --port abc", "zelvan-server: --port: abc is not a whole number from 0 to 65535"},
      {server + " --verbose", "zelvan-server: unknown option or argument: --verbose"},
      {db + " info new.zdb --verbose", "zelvan-db: unknown option or argument: --verbose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string program = c.line.substr(0, c.line.find(':'));
    const Result result = RunCommand(c.command, env.dir() + "stderr.txt");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(env.dir() + "stderr.txt"), c.line + "; try " + program + " --help\n");
  }
}

// The window needs a display: without one, or with one that does not
// answer, the program says so in one line and exits 2 (the toolkit alone
// would abort); a stray argument is refused before the window opens.
TEST(UsageLines, TheWindowWithoutADisplayPointsAtTheHeadlessRun) {
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  const std::string updater = ZELVAN_UPDATER_PATH;
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  struct Case {
    std::string command;
    const char* line;  // regular expression for the whole of stderr
  };
  const Case cases[] = {
      {noDisplay + updater,
       "zelvan-updater: no display for the window \\(DISPLAY and WAYLAND_DISPLAY are unset\\); "
       "run the upgrade without a window with --cli; try zelvan-updater --help\n"},
      {noDisplay + "DISPLAY=:" + std::to_string(900 + ::getpid() % 90) + " " + updater,
       "zelvan-updater: the window cannot open \\(.*display.*\\); run the upgrade without a "
       "window with --cli; try zelvan-updater --help\n"},
      {"QT_QPA_PLATFORM=offscreen " + updater + " --dry-run",
       "zelvan-updater: unknown option or argument: --dry-run \\(the window takes none; run the "
       "upgrade without a window with --cli\\); try zelvan-updater --help\n"},
      {noDisplay + updater + " stray",
       "zelvan-updater: unknown option or argument: stray \\(the window takes none; run the "
       "upgrade without a window with --cli\\); try zelvan-updater --help\n"},

      // The window is a program of its own beside the updater.
      {"mkdir -p " + env.dir() + "alone && cp " + updater + " " + env.dir() +
           "alone/ && QT_QPA_PLATFORM=offscreen " + env.dir() + "alone/zelvan-updater",
       "zelvan-updater: the window cannot open \\(.*/alone/zelvan-updater-window: No such file "
       "or directory\\); run the upgrade without a window with --cli; try zelvan-updater "
       "--help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Result result = RunCommand(c.command, env.dir() + "stderr.txt");
    EXPECT_EQ(result.status, 2);
    const std::string err = ReadFile(env.dir() + "stderr.txt");
    EXPECT_TRUE(std::regex_match(err, std::regex(c.line))) << err;
  }
}

// A run with nothing to do, and a rehearsal, say what they are on stderr;
// the log on stdout stays the press's own.
TEST(UsageLines, NothingToDoAndARehearsalSaySo) {
  const std::string nothingToDo = "zelvan-updater: already at 4.45, nothing to do\n";
  const std::string rehearsal =
      "zelvan-updater: a rehearsal: the press runs on a snapshot of the database, which is "
      "discarded at its end; nothing is kept\n";
  struct Case {
    const char* release;
    const char* args;
    bool saysNothingToDo, saysRehearsal;
  };
  const Case cases[] = {
      {"4.45", "", true, false},
      {"4.45", "--plan", true, false},
      {"4.44", "--rehearse", false, true},
      {"4.44", "--no-backup", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.release) + " " + c.args);
    UpgradeEnv env;
    env.CarryTo(c.release);
    const Result run = RunCli(env, c.args);
    EXPECT_EQ(run.status, 0);
    const std::string err = ReadFile(env.dir() + "stderr.txt");
    EXPECT_EQ(err.find(nothingToDo) != std::string::npos, c.saysNothingToDo) << err;
    EXPECT_EQ(err.find(rehearsal) != std::string::npos, c.saysRehearsal) << err;
    if (std::string(c.args) != "--plan") {
      EXPECT_TRUE(run.out.starts_with("Aktualní verze je " + std::string(c.release) + "\n"))
          << run.out;
    }
  }
}

}  // namespace
}  // namespace zelvan::testing
