// The driver: the release it finds, the steps it runs in order and how a
// run ends, with steps of its own that only log and stamp.
#include <gtest/gtest.h>

#include "ff/dictionary/result.h"
#include "migration/stamp.h"
#include "tests/migration/step_fixture.h"

namespace zelvan::testing {
namespace {

// Steps take their releases from their entry in the chain.
void Stamping(RunContext& run, bool ok) {
  // The start line is logged before anything else, so it stands in the log even when the step then
  // withholds its stamp.
  LogStepStart(run);
  // StampVersion goes by this flag: true logs the success line and moves the release on, false
  // logs the "Chyba" line and leaves the release as it was.
  run.StepOk = ok;
  StampVersion(run);
}
void Step400(RunContext& run) { Stamping(run, true); }
void Step401(RunContext& run) { Stamping(run, true); }
void Step402Withholds(RunContext& run) { Stamping(run, false); }
void Step402Fails(RunContext& run) {
  // Logged before the throw, so "Verze 4.02 nalezena." is the last line of the failed run.
  LogStepStart(run);
  throw ff::Error(ff::kErrIo, "disk gone");
}
void Step403(RunContext& run) { Stamping(run, true); }

using DriverTest = HandBuiltTest;

// A release must match an entry exactly: "4.0" and "4.00 " with its trailing space are not 4.00.
// Only 4.45, the end of the chain, counts as completed with nothing to do; the others are not in
// the chain. Either way the stored release is untouched.
TEST_F(DriverTest, ReleasesWithoutAStepLogOneLine) {
  env.CreateOwnerTable("4.45");
  for (const char* release : {"4.45", "3.99", "4.46", "4.0", "4.00 ", "4.1"}) {
    env.SetRelease(release);
    EXPECT_EQ(env.Press(),
              release == std::string("4.45") ? RunOutcome::Completed : RunOutcome::NotInChain);
    EXPECT_EQ(env.view.lines,
              std::vector<std::string>{std::string("Aktualní verze je ") + release});
    EXPECT_TRUE(env.view.errors.empty()) << release;
    EXPECT_EQ(env.Release(), release);
  }
  EXPECT_EQ(env.view.clears, 6);  // every press empties the log
}

// With no row to read, the release is the empty string, so the line ends right after "je ".
TEST_F(DriverTest, AnOwnerTableWithoutRowsReadsAsEmpty) {
  env.CreateOwnerTable(std::nullopt);
  EXPECT_EQ(env.Press(), RunOutcome::NotInChain);
  EXPECT_EQ(env.view.lines, std::vector<std::string>{"Aktualní verze je "});
  EXPECT_TRUE(env.view.errors.empty());
}

TEST_F(DriverTest, AWrongAliasShowsTheBoxAndKeepsTheLog) {
  env.CreateOwnerTable("4.00");
  // A line from before the press shows whether the log was emptied: a run that fails on the alias
  // must leave it there.
  env.view.lines = {"Nalezen sklad 0001 - Centrála"};
  EXPECT_EQ(RunUpgrade(env.data(), env.view, "ACC@127.0.0.1", "9999"), RunOutcome::Failed);
  EXPECT_EQ(env.view.errors, std::vector<std::string>{kRunErrorBox});
  EXPECT_EQ(env.view.lines, std::vector<std::string>{"Nalezen sklad 0001 - Centrála"});
}

// The alias is the right one here, so the server name alone makes the run fail.
TEST_F(DriverTest, AWrongServerNameShowsTheBox) {
  env.CreateOwnerTable("4.00");
  EXPECT_EQ(RunUpgrade(env.data(), env.view, "XYZ@127.0.0.1", "0001"), RunOutcome::Failed);
  EXPECT_EQ(env.view.errors, std::vector<std::string>{kRunErrorBox});
}

// Two steps stamp, taking 4.00 to 4.02. The third withholds, so the release stays 4.02 and the
// entry for 4.03 is never reached.
TEST_F(DriverTest, StepsRunInOrderUntilOneWithholdsItsStamp) {
  env.CreateOwnerTable("4.00");
  EXPECT_EQ(env.Press({{"4.00", "4.01", Step400},
                       {"4.01", "4.02", Step401},
                       {"4.02", "4.03", Step402Withholds},
                       {"4.03", "4.04", Step403}}),
            RunOutcome::Withheld);
  EXPECT_EQ(env.view.lines, Lines({"Aktualní verze je 4.00", "Verze 4.00 nalezena.",
                                   "Přechod na 4.01 dokončen úspěšně", "Verze 4.01 nalezena.",
                                   "Přechod na 4.02 dokončen úspěšně", "Verze 4.02 nalezena.",
                                   "Chyba - přechod na 4.03 nedokončen úspěšně"}));
  EXPECT_EQ(env.Release(), "4.02");
  EXPECT_TRUE(env.view.errors.empty());
}

// Unlike a withheld stamp, a thrown error shows the box and logs no "Chyba" line. The stamps of
// the two earlier steps stay, so a later press would start from 4.02.
TEST_F(DriverTest, AnErrorEndsTheRunAndKeepsTheStampsWritten) {
  env.CreateOwnerTable("4.00");
  EXPECT_EQ(env.Press({{"4.00", "4.01", Step400},
                       {"4.01", "4.02", Step401},
                       {"4.02", "4.03", Step402Fails},
                       {"4.03", "4.04", Step403}}),
            RunOutcome::Failed);
  EXPECT_EQ(env.view.errors, std::vector<std::string>{kRunErrorBox});
  EXPECT_EQ(env.view.lines.back(), "Verze 4.02 nalezena.");
  EXPECT_EQ(env.Release(), "4.02");
}

// The entry for 4.00 is passed over without a line in the log.
TEST_F(DriverTest, ALaterReleaseStartsAtItsOwnStep) {
  env.CreateOwnerTable("4.01");
  EXPECT_EQ(env.Press({{"4.00", "4.01", Step400}, {"4.01", "4.02", Step401}}),
            RunOutcome::Completed);
  EXPECT_EQ(env.view.lines, Lines({"Aktualní verze je 4.01", "Verze 4.01 nalezena.",
                                   "Přechod na 4.02 dokončen úspěšně"}));
  EXPECT_EQ(env.Release(), "4.02");
}

// Asks for a stop once the last line is a step's success line, so the request first holds when a
// step has just finished. A "Chyba" line would not trigger it.
class StoppingView : public RecordingView {
 public:
  bool StopRequested() const override {
    return !lines.empty() && lines.back().starts_with("Přechod");
  }
};

// The first step is completed and stamped, and the second does not start, so the release is 4.01.
TEST_F(DriverTest, AStopRequestStartsNoFurtherStep) {
  env.CreateOwnerTable("4.00");
  StoppingView view;
  EXPECT_EQ(RunUpgrade(env.data(), view, "ACC@127.0.0.1", "0001",
                       {{"4.00", "4.01", Step400}, {"4.01", "4.02", Step401}}),
            RunOutcome::Stopped);
  EXPECT_EQ(env.Release(), "4.01");
}

}  // namespace
}  // namespace zelvan::testing
