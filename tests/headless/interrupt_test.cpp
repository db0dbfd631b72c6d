// SIGINT and SIGTERM to a running press: the open step is rolled back, one
// line names it and the release the database holds, and the exit status is
// 128 + the signal. The database stays whole and the next press carries on.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/headless/json_schema.h"
#include "tests/headless/programs.h"
#include "tests/migration/normal_log.h"

namespace zelvan::testing {
namespace {

namespace fs = std::filesystem;

// The step from 4.23 copies its large table in batches: with these rows it
// runs for a good while after its start line is read.
constexpr std::int64_t kRows = 20000;
constexpr const char* kRelease = "4.23";

// The file's layout and row counts, as zelvan-db prints them.
std::string Layout(const UpgradeEnv& env) {
  return RunDb("schema " + env.dbPath(), env.dir() + "db.txt").out +
         RunDb("info " + env.dbPath(), env.dir() + "db.txt").out;
}

TEST(Interrupt, ASignalMidStepRollsItBackAndSaysWhere) {
  struct Case {
    int signal;
    const char* name;
    const char* extra;  // "--json": the same in the summary
  };
  const Case cases[] = {{SIGINT, "SIGINT", nullptr}, {SIGTERM, "SIGTERM", "--json"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpgradeEnv env(EnvOptions{.rows = kRows});
    env.CarryTo(kRelease);
    const std::string before = Layout(env);
    const std::string updater = env.dir() + "zelvan-updater", log = env.dir() + "press.log";
    fs::copy_file(ZELVAN_UPDATER_PATH, updater);
    std::vector<std::string> args = {"--cli", "--no-backup", "--log-file", log};
    if (c.extra) args.push_back(c.extra);
    Running press(updater, args, env.dir() + "stderr.txt");
    // The step's unit is open from its start line to its stamp.
    ASSERT_TRUE(WaitForFileText(log, "Verze 4.23 nalezena.\n")) << ReadFile(log);
    press.Signal(c.signal);
    EXPECT_EQ(press.Wait(), 128 + c.signal);

    const std::string err = ReadFile(env.dir() + "stderr.txt");
    EXPECT_TRUE(err.ends_with("zelvan-updater: interrupted by " + std::string(c.name) +
                              ": step 4.23 -> 4.24 rolled back; the database holds release "
                              "4.23\n"))
        << err;
    if (c.extra) {
      const nlohmann::json summary = nlohmann::json::parse(press.out());
      EXPECT_EQ(SchemaViolations(CliJsonSchema(), summary), std::vector<std::string>{});
      EXPECT_EQ(summary["outcome"], "interrupted");
      EXPECT_EQ(summary["interrupted"], nlohmann::json({{"signal", c.name},
                                                        {"step_rolled_back", "4.23 -> 4.24"},
                                                        {"release", "4.23"}}));
      EXPECT_EQ(summary["exit_status"], 128 + c.signal);
      EXPECT_EQ(summary["release_after"], "4.23");
    }
    EXPECT_EQ(env.Release(), "4.23");
    EXPECT_EQ(Layout(env), before) << "the rolled-back step left a trace";
    const Result verified = RunDb("verify " + env.dbPath(), env.dir() + "db.txt");
    EXPECT_EQ(verified.out.find("integrity check failed"), std::string::npos) << verified.out;

    // The next press starts the step again and goes to the end, whole.
    const Result rest = RunCli(env, "--no-backup");
    EXPECT_EQ(rest.status, 0) << ReadFile(env.dir() + "stderr.txt");
    std::string expected;
    for (const std::string& line : NormalPressLog(kRelease, kRelease, "4.45")) expected += line + "\n";
    EXPECT_EQ(rest.out, expected);
    EXPECT_EQ(RunDb("verify " + env.dbPath(), env.dir() + "db.txt").status, 0);
  }
}

}  // namespace
}  // namespace zelvan::testing
