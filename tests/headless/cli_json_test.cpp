// `zelvan-updater --cli --json`: one object of one documented shape
// (docs/cli-json.schema.json) for every run and every outcome, with what an
// operator's script needs to tell them apart.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <optional>
#include <regex>

#include "tests/headless/json_schema.h"
#include "tests/headless/programs.h"
#include "tests/support/upgrade_env.h"

namespace zelvan::testing {
namespace {

// Joins violations into one text, a line each, so a failed comparison prints every violation at
// once; an empty list gives an empty text.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// One run of the program: setUp, when not null, prepares a fresh environment, then args go on the
// command line. The fields after it are what the summary must hold.
struct Case {
  const char* what;
  std::function<void(UpgradeEnv&)> setUp;
  const char* args;
  const char* outcome;
  int status;
  std::optional<std::string> before, after;  // none: null
  const char* cause;  // regular expression searched in "cause"; null: none
  bool plan = false;
};

// Takes the press for another host and process, so that the run that follows is refused. The host
// and pid must match the cause expected in the table; the time is the current one, so the table
// matches only its form.
void HoldThePress(UpgradeEnv& env) {
  ff::PressHolder holder;
  ASSERT_EQ(env.service().HoldPress(env.db(), {"shop-pc", 4242, std::time(nullptr)}, &holder),
            ff::kOk);
}

const Case kCases[] = {
    {"a press to the end", nullptr, "--no-backup", "completed", 0, "4.00", "4.45", nullptr},
    {"a rehearsal", nullptr, "--rehearse", "completed", 0, "4.00", "4.45", nullptr},
    {"a plan", [](UpgradeEnv& env) { env.CarryTo("4.41"); }, "--plan", "completed", 0, "4.41",
     "4.45", nullptr, true},
    {"a plan with nothing to do", [](UpgradeEnv& env) { env.CarryTo("4.45"); }, "--plan",
     "completed", 0, "4.45", "4.45", nullptr, true},
    {"a withheld stamp",
     [](UpgradeEnv& env) {
       env.SetRelease("4.02");
       env.AddField("SOR0001", "SOR_MJ2", ff::FieldType::String, 2);
     },
     "--server ACC@", "withheld", 1, "4.02", "4.02", nullptr},
    {"a failed creation",
     [](UpgradeEnv& env) { env.CreateTable("PBP0001", {{"XXX_XXX", ff::FieldType::Int32}}); },
     "--no-backup", "failed", 2, "4.00", "4.00", "PBP"},
    {"a press another holds", HoldThePress, "", "refused", 2, "4.00", "4.00",
     "another press holds 0001 since \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\(host shop-pc, "
     "pid 4242\\)"},
    {"an unknown alias", nullptr, "--alias 9999", "refused", 2, std::nullopt, std::nullopt,
     "alias \"9999\" is not served"},
    {"a host under the single-user protocol", nullptr, "--server ACC@shop --protocol local",
     "refused", 2, std::nullopt, std::nullopt, "names a host"},
    {"a release outside the chain", [](UpgradeEnv& env) { env.SetRelease("9.99"); }, "",
     "not_in_chain", 3, "9.99", "9.99", "not a release of the chain"},
};

TEST(CliJson, EveryOutcomeHasTheDocumentedShape) {
  const nlohmann::json schema = CliJsonSchema();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh environment for each case, because the set-ups change the release, the tables or the
    // hold on the press.
    UpgradeEnv env;
    if (c.setUp) c.setUp(env);
    const Result run = RunCli(env, std::string(c.args) + " --json");
    EXPECT_EQ(run.status, c.status) << ReadFile(env.dir() + "stderr.txt");
    // Parsing throws on anything but a single JSON value, so a log line or notice that strayed to
    // stdout fails the test here.
    const nlohmann::json summary = nlohmann::json::parse(run.out);
    EXPECT_EQ(Joined(SchemaViolations(schema, summary)), "") << summary.dump(2);

    EXPECT_EQ(summary["outcome"], c.outcome);
    EXPECT_EQ(summary["exit_status"], c.status);
    EXPECT_EQ(summary["release_before"], c.before ? nlohmann::json(*c.before) : nullptr);
    EXPECT_EQ(summary["release_after"], c.after ? nlohmann::json(*c.after) : nullptr);
    if (c.cause) {
      // Must stop here when the cause is not a string, since get<std::string>() below would throw.
      ASSERT_TRUE(summary["cause"].is_string());
      // A search, not a full match: the pattern may stand anywhere in the cause, so "PBP" is
      // enough for the failed creation.
      EXPECT_TRUE(std::regex_search(summary["cause"].get<std::string>(), std::regex(c.cause)))
          << summary["cause"];
    } else {
      EXPECT_TRUE(summary["cause"].is_null()) << summary["cause"];
    }
    EXPECT_EQ(summary["plan"].is_array(), c.plan);
    // The plan has one entry for each step counted: from 4.41 to 4.45 that is four, and at 4.45 an
    // empty array beside a count of 0.
    if (c.plan) {
      EXPECT_EQ(summary["plan"].size(), summary["steps_run"]);
    }
  }
}

// The validator itself finds what the schema forbids, so a passing run
// above means something.
TEST(CliJson, TheSchemaCheckFindsEachKindOfFault) {
  const nlohmann::json schema = CliJsonSchema();
  UpgradeEnv env;
  env.CarryTo("4.45");
  // A run with nothing to do serves as the sound summary. Its log holds one line, which is why the
  // item pushed below is reported as /log/1.
  const nlohmann::json good = nlohmann::json::parse(RunCli(env, "--json").out);
  ASSERT_EQ(Joined(SchemaViolations(schema, good)), "");
  struct Fault {
    const char* what;
    std::function<void(nlohmann::json&)> spoil;
    const char* found;
  };
  // Each expected text is the path to the faulty value, a colon and the complaint; at the top
  // level the path is empty, so the text begins with the colon. The braces of the last entry build
  // an array of one object that has only a source, hence /plan/0 and its missing target.
  const Fault faults[] = {
      {"a key missing", [](nlohmann::json& j) { j.erase("cause"); }, ": cause is missing"},
      {"a key too many", [](nlohmann::json& j) { j["extra"] = 1; }, ": extra is not allowed"},
      {"a wrong type", [](nlohmann::json& j) { j["steps_run"] = "0"; }, "/steps_run: \"0\" is not"},
      {"a value outside its set", [](nlohmann::json& j) { j["outcome"] = "done"; },
       "/outcome: \"done\" is not one of"},
      {"a number below its least", [](nlohmann::json& j) { j["exit_status"] = -1; },
       "/exit_status: -1 is below 0"},
      {"a wrong item", [](nlohmann::json& j) { j["log"].push_back(7); }, "/log/1: 7 is not"},
      {"a nested key", [](nlohmann::json& j) { j["plan"] = {{{"source", "4.44"}}}; },
       "/plan/0: target is missing"},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    // Spoils a copy, so that one fault never hides or adds to the next.
    nlohmann::json spoilt = good;
    f.spoil(spoilt);
    // Looks for the expected violation among those found, since one change may break more than one
    // rule.
    EXPECT_NE(Joined(SchemaViolations(schema, spoilt)).find(f.found), std::string::npos)
        << Joined(SchemaViolations(schema, spoilt));
  }
  // A keyword the checker does not know must be reported and not skipped, or a rule added to the
  // schema would go unchecked without notice. The exact comparison also shows that nothing else is
  // reported.
  nlohmann::json unchecked = schema;
  unchecked["pattern"] = "x";
  EXPECT_EQ(Joined(SchemaViolations(unchecked, good)), ": unsupported keyword pattern\n");
}

}  // namespace
}  // namespace zelvan::testing
