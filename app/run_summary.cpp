/*
 * Turns the summary of a run into one JSON object that has the same top-level keys for every
 * outcome; a text or plan that is absent becomes null. SummaryJson assembles the object from the
 * outcome's word, the plan's steps and the nullable texts, and DumpJson renders such an object as
 * indented text.
 */
#include "app/run_summary.h"

#include "app/interrupt.h"

namespace zelvan {
namespace {

nlohmann::json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

// Unlike the overload above, a text that is present but empty stays an empty string.
nlohmann::json TextOrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json PlanSteps(const Plan& plan) {
  // Created as an array so that a plan without steps gives [] and not null.
  nlohmann::json steps = nlohmann::json::array();
  for (const PlannedStep& step : plan.steps)
    steps.push_back({{"source", step.source},
                     {"target", step.target},
                     {"changes", step.changes},
                     {"stamped", step.stamped}});
  return steps;
}

}  // namespace

const char* OutcomeName(RunOutcome outcome, bool beforeFirstChange) {
  switch (outcome) {
    case RunOutcome::Completed: return "completed";
    case RunOutcome::Withheld: return "withheld";
    case RunOutcome::Failed: return beforeFirstChange ? "refused" : "failed";
    case RunOutcome::Stopped: return "stopped";
    case RunOutcome::NotInChain: return "not_in_chain";
    case RunOutcome::Interrupted: return "interrupted";
  }
  return "failed";
}

nlohmann::json SummaryJson(const RunSummary& summary) {
  // Converted to std::string to compare characters, not pointers. Any mode but "press" counts
  // here, so a plan also reports "rehearsal" as true.
  const bool onSnapshot = std::string(summary.mode) != "press";
  nlohmann::json interrupted = nullptr;
  // After a signal, a press reports the release it reached, the other modes the release from
  // before the run.
  if (summary.signal)
    interrupted = {{"signal", SignalName(summary.signal)},
                   {"step_rolled_back", TextOrNull(summary.rolledBack)},
                   {"release", TextOrNull(onSnapshot ? summary.releaseBefore
                                                     : summary.releaseAfter)}};
  return {{"mode", summary.mode},
          {"outcome", OutcomeName(summary.outcome, summary.beforeFirstChange)},
          {"exit_status", summary.exitStatus},
          {"release_before", TextOrNull(summary.releaseBefore)},
          {"release_after", TextOrNull(summary.releaseAfter)},
          {"steps_run", summary.stepsRun},
          {"withheld", summary.outcome == RunOutcome::Withheld},
          {"duration_s", summary.seconds},
          {"backup", TextOrNull(summary.backup)},
          {"rehearsal", onSnapshot},
          {"cause", TextOrNull(summary.cause)},
          {"interrupted", interrupted},
          {"plan", summary.plan ? PlanSteps(*summary.plan) : nlohmann::json(nullptr)},
          {"log", summary.log}};
}

std::string DumpJson(const nlohmann::json& json) {
  // The library's default handler would throw on a byte that is not UTF-8, and the whole object
  // would be lost.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace zelvan
