#include "app/headless_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/headless.h"
#include "app/interrupt.h"
#include "data/ini_check.h"
#include "data/tdata.h"
#include "migration/rehearsal.h"

namespace zelvan {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

nlohmann::json PlanJson(const Plan& plan) {
  nlohmann::json steps = nlohmann::json::array();
  for (const PlannedStep& step : plan.steps)
    steps.push_back({{"source", step.source},
                     {"target", step.target},
                     {"changes", step.changes},
                     {"stamped", step.stamped}});
  return {{"release", plan.release},
          {"steps", steps},
          {"exit_status", ExitStatus(plan.outcome)},
          {"cause", plan.cause}};
}

// A server name with something after its '@': a host, perhaps a port.
bool NamesAHost(const std::string& serverName) {
  const auto at = serverName.find('@');
  return at != std::string::npos && at + 1 < serverName.size();
}

// The line that says what is pressed (or rehearsed, or planned), before
// the first change.
void StateTarget(const char* doing, const TData& data, const std::string& serverName,
                 const std::string& alias) {
  std::cerr << "zelvan-updater: " << doing << " "
            << ff::DescribeTarget(data.ffCommsEngine1.GetProtocol(), serverName, alias) << '\n';
}

// The line of an interrupted run: what was rolled back and where the
// database stands.
std::string InterruptedLine(int signal, bool rehearsal, const std::string& rolledBack,
                            const std::string& before, const std::string& after) {
  std::string line = std::string("zelvan-updater: ") + (rehearsal ? "rehearsal " : "") +
                     "interrupted by " + SignalName(signal) + ": ";
  line += rolledBack.empty() ? "no step was open"
                             : "step " + rolledBack + " rolled back" +
                                   (rehearsal ? " on the snapshot" : "");
  return line + (rehearsal ? "; the database is untouched at release " + before
                           : "; the database holds release " + after);
}

// Dumps JSON with bytes that are not UTF-8 replaced.
std::string Dump(const nlohmann::json& json) {
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
  TData data([](const std::string& text) { std::cerr << text << '\n'; });
  std::unique_ptr<std::FILE, FileCloser> logFile;
  if (!options.logFile.empty()) {
    logFile.reset(std::fopen(options.logFile.c_str(), "a"));
    if (!logFile) {
      std::perror(("zelvan-updater: --log-file " + options.logFile).c_str());
      return 2;
    }
  }
  // With --json the log lines go into the summary, so stdout is one object.
  HeadlessView view(options.json ? nullptr : stdout, stderr, isatty(STDERR_FILENO) != 0,
                    logFile.get());
  if (const std::string warning = VezedovoIniWarning(data); !warning.empty())
    std::cerr << "zelvan-updater: " << warning << '\n';
  if (options.protocol)
    data.ffCommsEngine1.SetProtocol(*options.protocol == "tcpip" ? ff::Protocol::TcpIp
                                                                 : ff::Protocol::SingleUser);
  // The single-user protocol never reaches a host: a host given with it is
  // a press of the local file the operator did not mean.
  if (data.ffCommsEngine1.GetProtocol() == ff::Protocol::SingleUser && options.server &&
      NamesAHost(*options.server)) {
    std::cerr << "zelvan-updater: --server " << *options.server << " names a host, but "
              << (options.protocol ? "--protocol local" : "Vezedovo.ini (Protocol is not TCPIP)")
              << " selects the single-user protocol, which presses the file the local "
                 "zelvan-server.ini maps the alias to and reaches no host; add --protocol tcpip "
                 "to press at that server over TCP/IP, or give --server NAME@ without a host\n";
    return 2;
  }
  // The values the window would show after its activation, but the alias
  // as configured (the window's box starts at "0001").
  const std::string serverName = options.server.value_or(data.ffCommsEngine1.ServerName());
  const std::string aliasName =
      options.alias.value_or(data.CfgAliasName().empty() ? "0001" : data.CfgAliasName());

  if (options.plan) {
    const Plan plan = PlanPress(data, serverName, aliasName,
                                [&] { StateTarget("planning", data, serverName, aliasName); });
    if (options.json) {
      std::puts(Dump(PlanJson(plan)).c_str());
    } else {
      std::fputs(PlanText(plan).c_str(), stdout);
      if (!plan.cause.empty()) std::cerr << plan.cause << '\n';
    }
    return ExitStatus(plan.outcome);
  }

  InstallInterruptHandlers();
  const auto started = std::chrono::steady_clock::now();
  std::string backup, before, after, rolledBack;
  int stepsRun = 0;
  PressOptions press;
  press.backup = !options.noBackup && !options.rehearse;
  press.backupFile = &backup;
  press.releaseBefore = &before;
  press.releaseAfter = &after;
  press.rolledBack = &rolledBack;
  press.beforeFirstChange = [&] {
    StateTarget(options.rehearse ? "rehearsing" : "pressing", data, serverName, aliasName);
  };
  const int stepCount = static_cast<int>(StepCatalogue().size());
  press.beforeStep = [&](const MigrationStep& step) {
    int index = 0;
    while (index < stepCount && StepCatalogue()[index].source != std::string(step.source)) ++index;
    view.SetStep(index + 1, stepCount, std::string(step.source) + " -> " + step.target);
  };
  press.afterStep = [&](const MigrationStep&) { ++stepsRun; };
  const RunOutcome outcome = options.rehearse
                                 ? Rehearse(data, view, serverName, aliasName, press)
                                 : RunUpgrade(data, view, serverName, aliasName,
                                              StepCatalogue(), press);
  view.EndProgress();
  if (!backup.empty()) std::cerr << "backup: " << backup << '\n';
  if (outcome == RunOutcome::NotInChain)
    std::cerr << "the stored release is not a release of the chain 4.00 to "
              << StepCatalogue().back().target << "; nothing done\n";
  const int signal = outcome == RunOutcome::Interrupted ? InterruptSignal() : 0;
  if (signal)
    std::cerr << InterruptedLine(signal, options.rehearse, rolledBack, before, after) << '\n';
  const int status = signal ? 128 + signal : ExitStatus(outcome);
  if (options.json) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const nlohmann::json summary = {
        {"release_before", before},  {"release_after", after},
        {"steps_run", stepsRun},     {"withheld", outcome == RunOutcome::Withheld},
        {"duration_s", seconds},     {"backup", backup.empty() ? nullptr : nlohmann::json(backup)},
        {"rehearsal", options.rehearse}, {"exit_status", status},
        {"interrupted", signal ? nlohmann::json{{"signal", SignalName(signal)},
                                                {"step_rolled_back", rolledBack.empty()
                                                                         ? nlohmann::json(nullptr)
                                                                         : nlohmann::json(rolledBack)},
                                                {"release", options.rehearse ? before : after}}
                               : nlohmann::json(nullptr)},
        {"log", view.lines}};
    std::puts(Dump(summary).c_str());
  }
  return status;
}

}  // namespace zelvan
