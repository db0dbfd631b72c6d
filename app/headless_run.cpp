/*
 * Takes a headless run from its options to its exit status. RunHeadless sets up the data module,
 * log file and view, refuses combinations that cannot work, and then either plans and returns or
 * presses by one of three routes: on a snapshot, at the server, or from here. The three share one
 * PressOptions, whose callbacks drive the view and fill the summary while the press runs. What the
 * press reports through pointers is read only after it returns, and `finish` closes every path.
 */
#include "app/headless_run.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <memory>

#include "app/headless.h"
#include "app/interrupt.h"
#include "app/run_summary.h"
#include "data/ini_check.h"
#include "data/tdata.h"
#include "migration/press_at_server.h"
#include "migration/rehearsal.h"

namespace zelvan {
namespace {

// unique_ptr does not call its deleter on a null pointer, so a log file that was not asked for or
// did not open is not passed to fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A server name with something after its '@': a host, perhaps a port.
bool NamesAHost(const std::string& serverName) {
  // "NAME@HOST:PORT" names a host; "NAME" and "NAME@" do not.
  const auto at = serverName.find('@');
  return at != std::string::npos && at + 1 < serverName.size();
}

// The line that says what is pressed (or rehearsed, or planned), before
// the first change.
void StateTarget(const char* doing, const TData& data, const std::string& serverName,
                 const std::string& alias) {
  std::cerr << "zelvan-updater: " << doing << " "
            << ff::DescribeTarget(data.ffCommsEngine1.GetProtocol(), serverName, alias,
                                  data.ffCommsEngine1.Options().ConfigDir())
            << '\n';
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
  // A rehearsal names the release from before, as its steps touched only the snapshot. A press
  // names the release after, as steps committed before the signal stay.
  return line + (rehearsal ? "; the database is untouched at release " + before
                           : "; the database holds release " + after);
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
  // Taken before the data module is built, so the reported duration includes setup; a steady clock
  // ignores changes of the system time.
  const auto started = std::chrono::steady_clock::now();
  RunSummary summary;
  // --plan wins when both are given, in step with the order of the branches below.
  summary.mode = options.plan ? "plan" : options.rehearse ? "rehearsal" : "press";
  // Stays true until a callback clears it, so a run refused earlier reports that no change had
  // begun.
  summary.beforeFirstChange = true;
  // Every way out: the exit status, and with --json the one summary.
  const auto finish = [&](RunOutcome outcome, int status) {
    // `finish` and `refuse` hold the summary by reference: whatever it should show must be set
    // before they are called, and their result must be returned.
    summary.outcome = outcome;
    summary.exitStatus = status;
    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (options.json) std::puts(DumpJson(SummaryJson(summary)).c_str());
    return status;
  };
  const auto refuse = [&](const std::string& cause) {
    std::cerr << "zelvan-updater: " << cause << '\n';
    summary.cause = cause;
    return finish(RunOutcome::Failed, 2);
  };

  TData data([](const std::string& text) { std::cerr << text << '\n'; }, {},
             {.callTimeout = std::chrono::seconds(options.timeout)});
  // Declared before the view, which keeps the raw pointer, so the file is closed only after the
  // view is gone.
  std::unique_ptr<std::FILE, FileCloser> logFile;
  if (!options.logFile.empty()) {
    logFile.reset(std::fopen(options.logFile.c_str(), "a"));
    if (!logFile)
      return refuse("--log-file " + options.logFile + ": " + std::strerror(errno));
  }
  // With --json the log lines go into the summary, so stdout is one object.
  HeadlessView view(options.json ? nullptr : stdout, stderr, isatty(STDERR_FILENO) != 0,
                    logFile.get());
  if (const std::string warning = VezedovoIniWarning(data); !warning.empty())
    std::cerr << "zelvan-updater: " << warning << '\n';
  // Set before the checks below, which ask the engine and not the option, so a protocol from
  // either source is judged alike.
  if (options.protocol)
    data.ffCommsEngine1.SetProtocol(*options.protocol == "tcpip" ? ff::Protocol::TcpIp
                                                                 : ff::Protocol::SingleUser);
  // The single-user protocol never reaches a host: a host given with it is
  // a press of the local file the operator did not mean.
  if (data.ffCommsEngine1.GetProtocol() == ff::Protocol::SingleUser && options.server &&
      NamesAHost(*options.server))
    return refuse("--server " + *options.server + " names a host, but " +
                  (options.protocol ? "--protocol local" : "Vezedovo.ini (Protocol is not TCPIP)") +
                  " selects the single-user protocol, which presses the file the local "
                  "zelvan-server.ini maps the alias to and reaches no host; add --protocol tcpip "
                  "to press at that server over TCP/IP, or give --server NAME@ without a host");
  if (options.atServer && (options.plan || options.rehearse))
    return refuse("--at-server runs a press; --plan and --rehearse run at the client");
  if (options.atServer && (data.ffCommsEngine1.GetProtocol() != ff::Protocol::TcpIp ||
                           !NamesAHost(options.server.value_or(data.ffCommsEngine1.ServerName()))))
    return refuse("--at-server needs a TCP/IP server (--protocol tcpip and --server NAME@HOST"
                  "[:PORT], or Vezedovo.ini naming them): the single-user protocol has no server "
                  "to run the press");
  // The values the window would show after its activation, but the alias
  // as configured (the window's box starts at "0001").
  const std::string serverName = options.server.value_or(data.ffCommsEngine1.ServerName());
  const std::string aliasName =
      options.alias.value_or(data.CfgAliasName().empty() ? "0001" : data.CfgAliasName());
  // The catalogue must be in chain order and not empty: its last target is taken as the final
  // release.
  const std::string lastRelease = StepCatalogue().back().target;
  const std::string nothingToDo =
      "zelvan-updater: already at " + lastRelease + ", nothing to do\n";

  if (options.plan) {
    const Plan plan = PlanPress(data, serverName, aliasName, [&] {
      summary.beforeFirstChange = false;
      StateTarget("planning", data, serverName, aliasName);
    });
    if (!options.json) std::fputs(PlanText(plan).c_str(), stdout);
    if (!plan.cause.empty()) std::cerr << plan.cause << '\n';
    if (plan.outcome == RunOutcome::Completed && plan.steps.empty()) std::cerr << nothingToDo;
    // An empty log means no release was read, and both fields are left as they were.
    if (!plan.log.empty()) summary.releaseBefore = summary.releaseAfter = plan.release;
    // The last stamped step decides. If 4.43 to 4.44 is stamped and 4.44 to 4.45 is not, the
    // release after is 4.44; with none stamped it stays the present one.
    for (const PlannedStep& step : plan.steps)
      if (step.stamped) summary.releaseAfter = step.target;
    summary.stepsRun = static_cast<int>(plan.steps.size());
    summary.cause = plan.cause;
    // Points to the local plan, so `finish` has to run inside this block.
    summary.plan = &plan;
    summary.log = plan.log;
    return finish(plan.outcome, ExitStatus(plan.outcome));
  }

  if (options.rehearse)
    std::cerr << "zelvan-updater: a rehearsal: the press runs on a snapshot of the database, "
                 "which is discarded at its end; nothing is kept\n";
  // Installed only now, so a plan or a refused run still ends at once on a signal. From here the
  // signal is only recorded, and the press must notice it.
  InstallInterruptHandlers();
  std::string backup, before, after, rolledBack;
  PressOptions press;
  // A rehearsal changes only its snapshot, so it takes no backup.
  press.backup = !options.noBackup && !options.rehearse;
  press.backupFile = &backup;
  press.releaseBefore = &before;
  press.releaseAfter = &after;
  press.rolledBack = &rolledBack;
  press.holdWait = std::chrono::seconds(options.wait);
  press.holdWaitNote = [](const std::string& line) {
    std::cerr << "zelvan-updater: " << line << '\n';
  };
  press.beforeFirstChange = [&] {
    summary.beforeFirstChange = false;
    StateTarget(options.rehearse ? "rehearsing" : "pressing", data, serverName, aliasName);
  };
  const int stepCount = static_cast<int>(StepCatalogue().size());
  // The step's place is looked up by its source release, since the callback gets no index. It
  // counts from 1 through the whole catalogue, not through the steps of this run: a press that
  // begins at the eleventh of 45 steps opens with "step 11/45".
  press.beforeStep = [&](const MigrationStep& step) {
    int index = 0;
    while (index < stepCount && StepCatalogue()[index].source != std::string(step.source)) ++index;
    view.SetStep(index + 1, stepCount, std::string(step.source) + " -> " + step.target);
  };
  press.afterStep = [&](const MigrationStep&) {
    view.EndStep();
    ++summary.stepsRun;
  };
  // Empty stands for a server that cannot run the press, which is refused below before any outcome
  // is read.
  std::optional<RunOutcome> pressed;
  if (options.rehearse)
    pressed = Rehearse(data, view, serverName, aliasName, press);
  else if (options.atServer)
    pressed = PressAtServer(data, view, serverName, aliasName, press);
  else
    pressed = RunUpgrade(data, view, serverName, aliasName, StepCatalogue(), press);
  if (!pressed)
    return refuse("server \"" + serverName + "\" has no press next to the data (an older "
                  "zelvan-server); nothing done: press without --at-server");
  const RunOutcome outcome = *pressed;
  // A step that failed or was interrupted leaves its bar open; it is ended here so that the lines
  // below start on a line of their own.
  view.EndProgress();
  const bool readRelease = !view.lines.empty();  // its first line names the release
  if (!backup.empty()) std::cerr << "backup: " << backup << '\n';
  if (outcome == RunOutcome::Completed && summary.stepsRun == 0) std::cerr << nothingToDo;
  std::string cause = view.cause;
  if (outcome == RunOutcome::NotInChain) {
    cause = "the stored release is not a release of the chain 4.00 to " + lastRelease +
            "; nothing done";
    std::cerr << cause << '\n';
  }
  // Asked only for an interrupted outcome: a signal that came too late to stop the press does not
  // change its result.
  const int signal = outcome == RunOutcome::Interrupted ? InterruptSignal() : 0;
  if (signal) {
    cause = InterruptedLine(signal, options.rehearse, rolledBack, before, after);
    std::cerr << cause << '\n';
    // The summary's cause goes without the program name. This text must match the start of
    // InterruptedLine's result, or the wrong characters are cut.
    cause.erase(0, std::string("zelvan-updater: ").size());
  }
  if (readRelease) {
    summary.releaseBefore = before;
    summary.releaseAfter = after;
  }
  summary.backup = backup;
  summary.cause = cause;
  summary.signal = signal;
  summary.rolledBack = rolledBack;
  summary.log = view.lines;
  // SIGINT gives 128 + 2 = 130 and SIGTERM 128 + 15 = 143.
  return finish(outcome, signal ? 128 + signal : ExitStatus(outcome));
}

}  // namespace zelvan
