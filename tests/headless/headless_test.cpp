#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/headless.h"
#include "tests/migration/normal_log.h"
#include "tests/support/upgrade_env.h"

namespace zelvan {
namespace {

namespace fs = std::filesystem;
using testing::EnvOptions;
using testing::UpgradeEnv;

struct Result {
  int status;
  std::string out;
};

// Runs a copy of zelvan-updater placed in the environment's program folder.
Result RunCli(UpgradeEnv& env, const std::string& args) {
  const std::string binary = env.dir() + "zelvan-updater";
  fs::copy_file(ZELVAN_UPDATER_PATH, binary, fs::copy_options::overwrite_existing);
  const std::string command = binary + " --cli " + args + " 2>" + env.dir() + "stderr.txt";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  std::array<char, 4096> buffer;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Headless, ExitStatusTellsTheOutcome) {
  EXPECT_EQ(ExitStatus(RunOutcome::Completed), 0);
  EXPECT_EQ(ExitStatus(RunOutcome::Withheld), 1);
  EXPECT_EQ(ExitStatus(RunOutcome::Failed), 2);
}

TEST(Headless, ProgressBarOnlyWhenAsked) {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* status = open_memstream(&text, &size);
  HeadlessView quiet(stdout, status, false);
  quiet.SetGaugeRange(0, 100);
  quiet.SetGaugePosition(50);
  HeadlessView bar(stdout, status, true);
  bar.SetGaugeRange(0, 100);
  bar.SetGaugePosition(50);
  bar.ShowError("Špatně nastavený server nebo alias");
  fclose(status);
  const std::string written(text, size);
  free(text);
  EXPECT_EQ(written, "\r[####################                    ]  50%\n"
                     "Špatně nastavený server nebo alias\n");
}

TEST(Headless, RunsTheUpgradeWithLogOnStdout) {
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  env.CreateEmptyDatabase();
  env.CreateOwnerTable("4.45");
  const Result done = RunCli(env, "");
  EXPECT_EQ(done.status, 0);
  EXPECT_EQ(done.out, "Aktualní verze je 4.45\n");

  const Result wrongAlias = RunCli(env, "--alias 9999");
  EXPECT_EQ(wrongAlias.status, 2);
  EXPECT_EQ(wrongAlias.out, "");
  EXPECT_EQ(ReadFile(env.dir() + "stderr.txt"),
            "Špatně nastavený server nebo alias\nalias \"9999\" is not served by ACC@127.0.0.1\n");
}

TEST(Headless, AReleaseOutsideTheChainExitsWithThree) {
  UpgradeEnv env(EnvOptions{.createDatabase = false});
  env.CreateEmptyDatabase();
  env.CreateOwnerTable("9.99");
  for (const std::string release : {"9.99", "", "4.5", "4.45 "}) {
    env.SetRelease(release);
    const Result outside = RunCli(env, "");
    EXPECT_EQ(outside.status, 3) << release;
    EXPECT_EQ(outside.out, "Aktualní verze je " + release + "\n");
    EXPECT_NE(ReadFile(env.dir() + "stderr.txt").find("not a release of the chain"),
              std::string::npos);
    EXPECT_EQ(env.Release(), release);
  }
}

TEST(Headless, AWithheldStampExitsWithOne) {
  UpgradeEnv env;
  env.SetRelease("4.02");
  env.AddField("SOR0001", "SOR_MJ2", ff::FieldType::String, 2);
  const Result withheld = RunCli(env, "--server ACC@127.0.0.1");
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
  EXPECT_EQ(press.out, expected);
  EXPECT_EQ(env.Release(), "4.45");
  EXPECT_EQ(ReadFile(env.dir() + "stderr.txt"), "");  // no terminal: no progress bar
}

}  // namespace
}  // namespace zelvan
