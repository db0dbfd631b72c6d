#include "migration/driver.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "ff/dictionary/result.h"
#include "ff/util/utc_time.h"

namespace zelvan {
namespace {

constexpr const char* kFirstRelease = "4.00";
constexpr const char* kRunError = "Špatně nastavený server nebo alias";

// VLA_VER of the first row of the open owner table; empty without rows.
std::string ReadRelease(TData& data) {
  ff::Field& version = data.ffVlastnik.FieldByName("VLA_VER");
  return data.ffVlastnik.Eof() ? std::string() : version.AsString();
}

bool IsSource(const std::vector<MigrationStep>& steps, const std::string& release) {
  return std::any_of(steps.begin(), steps.end(),
                     [&](const MigrationStep& step) { return release == step.source; });
}

// At the end of the chain: the target of its last step (a chain without
// steps is at its end anywhere).
bool AtEnd(const std::vector<MigrationStep>& steps, const std::string& release) {
  return steps.empty() || release == steps.back().target;
}

// Errors that mean the server or the connection went away: nothing of the
// open step can be kept, and the server rolls it back with the session.
bool ConnectionLost(const std::exception& error) {
  const auto* ff = dynamic_cast<const ff::Error*>(&error);
  return ff && (ff->code() == ff::kErrNotConnected || ff->code() == ff::kErrTimeout);
}

using Clock = std::chrono::system_clock;

// "2026-12-15T05:12:03.250Z"
std::string IsoUtc(Clock::time_point when) {
  const std::string seconds = ff::UtcTime(Clock::to_time_t(when), "%Y-%m-%dT%H:%M:%S");
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() %
      1000;
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms));
  return seconds + millis;
}

std::string HostName() {
  char host[256] = {};
  return ::gethostname(host, sizeof host - 1) == 0 ? host : "";
}

std::string UserName() {
  if (const passwd* entry = ::getpwuid(::getuid())) return entry->pw_name;
  return std::to_string(::getuid());
}

// Records a step in the history inside its unit, so the record is durable
// with the step or not at all.
class StepRecorder {
 public:
  StepRecorder(RunContext& run, const MigrationStep& step, const PressOptions& options)
      : run_(run), started_(Clock::now()) {
    entry_.source = step.source;
    entry_.target = step.target;
    entry_.version = options.version;
    entry_.host = options.host.empty() ? HostName() : options.host;
    entry_.user = options.user.empty() ? UserName() : options.user;
    run_.StepLog.clear();
    run_.BeforeCommit = [this](bool stamped, const std::string& closingLine) {
      Record(stamped ? "stamped" : "withheld", closingLine);
    };
  }
  ~StepRecorder() { run_.BeforeCommit = nullptr; }

  // `closingLine`: logged by the step only once the record is committed.
  void Record(const char* outcome, const std::string& closingLine = {}) {
    const Clock::time_point ended = Clock::now();
    entry_.started = IsoUtc(started_);
    entry_.ended = IsoUtc(ended);
    entry_.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(ended - started_).count();
    entry_.outcome = outcome;
    entry_.log = run_.StepLog;
    if (!closingLine.empty()) entry_.log.push_back(closingLine);
    ff::Database& database = run_.data.ffDatabase;
    ff::Check(database.service().AppendHistory(database.Id(), entry_),
              "Recording step " + entry_.source + " in the history");
  }

 private:
  RunContext& run_;
  Clock::time_point started_;
  ff::HistoryEntry entry_;
};

// One step in its own unit of work. The stamp commits it; a step that ends
// without a stamp is committed here, keeping what its operations did, and
// so is a step that a logical error ended (by the caller).
void RunStep(RunContext& run, const MigrationStep& step, const PressOptions& options) {
  run.StepSource = step.source;
  run.StepTarget = step.target;
  run.data.ffDatabase.StartTransaction();
  run.UnitOpen = true;
  StepRecorder recorder(run, step, options);
  try {
    step.work(run);
  } catch (const std::exception& error) {
    if (run.UnitOpen && !ConnectionLost(error)) {
      try {
        recorder.Record("failed");
      } catch (const std::exception&) {
      }
    }
    throw;
  }
  if (run.UnitOpen) {
    recorder.Record("withheld");
    run.data.ffDatabase.Commit();
    run.UnitOpen = false;
  }
}

// After an error: keeps the open step's work as it stands (a logical
// failure) or lets it roll back (a lost connection), and ends the hold.
void EndAfterError(RunContext& run, bool held, const std::exception& error) {
  ff::CommsEngine& engine = run.data.ffCommsEngine1;
  if (ConnectionLost(error)) {
    engine.Disconnect();
    return;
  }
  try {
    if (run.UnitOpen) run.data.ffDatabase.Commit();
    if (held) run.data.ffDatabase.ReleasePress();
  } catch (const std::exception&) {
    engine.Disconnect();
  }
  run.UnitOpen = false;
}

// After an interruption: rolls the open step back, ends the hold and reads
// the release the database now holds. A rollback that fails ends the
// session instead, which rolls the step back on the server's side.
RunOutcome EndInterrupted(RunContext& run, bool held, const PressOptions& options) {
  TData& data = run.data;
  if (options.rolledBack)
    *options.rolledBack = run.UnitOpen ? run.StepSource + " -> " + run.StepTarget : "";
  try {
    if (run.UnitOpen) data.ffDatabase.Rollback();
    run.UnitOpen = false;
    if (held) data.ffDatabase.ReleasePress();
  } catch (const std::exception&) {
    data.ffCommsEngine1.Disconnect();
  }
  run.UnitOpen = false;
  try {
    const std::string release = RereadRelease(data);
    if (options.releaseAfter) *options.releaseAfter = release;
    data.ffVlastnik.Close();
  } catch (const std::exception& error) {
    if (options.releaseAfter) *options.releaseAfter = "unknown (" + std::string(error.what()) + ")";
    data.ffCommsEngine1.Disconnect();
  }
  return RunOutcome::Interrupted;
}

void TakeBackup(TData& data, const std::string& release, std::string* file) {
  std::string written;
  const ff::Status backedUp =
      data.ffDatabase.service().Backup(data.ffDatabase.Id(), release, &written);
  if (backedUp == ff::kErrDamaged) data.ffDatabase.RefuseDamaged(backedUp.message());
  ff::Check(backedUp, "Backing up alias \"" + data.ffDatabase.AliasName() + "\" before the press");
  if (file) *file = written;
}

// Older backups go only after a press that reached the end; a failure to
// remove them costs nothing but space.
void PruneBackups(TData& data) {
  try {
    (void)data.ffDatabase.service().PruneBackups(data.ffDatabase.Id());
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string RereadRelease(TData& data) {
  data.ffVlastnik.Close();
  data.ffVlastnik.Open();
  return ReadRelease(data);
}

RunOutcome RunUpgrade(TData& data, UpgradeView& view, const std::string& serverName,
                      const std::string& alias) {
  return RunUpgrade(data, view, serverName, alias, StepCatalogue());
}

RunOutcome RunUpgrade(TData& data, UpgradeView& view, const std::string& serverName,
                      const std::string& alias, const std::vector<MigrationStep>& steps,
                      const PressOptions& options) {
  RunContext run(data, view);
  bool held = false;
  try {
    data.ffCommsEngine1.Close();
    data.ffCommsEngine1.SetServerName(serverName);
    data.ffDatabase.SetAliasName(alias);
    data.ffCommsEngine1.Open();
    data.ffSession.Open();
    data.ffCommsEngine1.Close();
    data.ffVlastnik.Open();
    std::string current = ReadRelease(data);
    view.ClearLog();
    view.LogLine("Aktualní verze je " + current);
    if (options.releaseBefore) *options.releaseBefore = current;
    if (options.releaseAfter) *options.releaseAfter = current;

    if (!IsSource(steps, current)) {
      data.ffVlastnik.Close();
      return AtEnd(steps, current) ? RunOutcome::Completed : RunOutcome::NotInChain;
    }
    // Before the first change: the press is ours alone, and the file sound
    // (the backup checks it beside its copy).
    data.ffDatabase.HoldPress();
    held = true;
    if (!options.backup) data.ffDatabase.CheckIntegrity();
    if (options.beforeFirstChange) options.beforeFirstChange();
    if (options.backup) TakeBackup(data, current, options.backupFile);

    bool stopped = false;
    for (const MigrationStep& step : steps) {
      // The first step compares the release read above; every later one
      // reads it again.
      if (std::string(step.source) != kFirstRelease) current = RereadRelease(data);
      if (step.clearsStepOkOnReread) run.StepOk = false;
      if ((stopped = view.StopRequested())) break;
      if (view.InterruptRequested()) throw RunInterrupted{};
      if (current != step.source) continue;
      if (options.beforeStep) options.beforeStep(step);
      RunStep(run, step, options);
      if (options.afterStep) options.afterStep(step);
    }
    current = RereadRelease(data);
    if (options.releaseAfter) *options.releaseAfter = current;
    data.ffVlastnik.Close();
    data.ffDatabase.ReleasePress();
    held = false;
    if (stopped) return RunOutcome::Stopped;
    // Short of the end without an error: a stamp was withheld (step 4.00
    // logs its closing line either way).
    if (!AtEnd(steps, current)) return RunOutcome::Withheld;
    if (options.backup) PruneBackups(data);
    return RunOutcome::Completed;
  } catch (const RunInterrupted&) {
    return EndInterrupted(run, held, options);
  } catch (const std::exception& error) {
    EndAfterError(run, held, error);
    view.ShowError(kRunError, error.what());
    return RunOutcome::Failed;
  }
}

}  // namespace zelvan
