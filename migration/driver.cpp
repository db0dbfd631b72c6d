#include "migration/driver.h"

#include <algorithm>
#include <exception>

#include "ff/dictionary/result.h"
#include "migration/step_unit.h"

namespace zelvan {
namespace {

constexpr const char* kFirstRelease = "4.00";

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

// One step in its own unit of work. The stamp commits it; a step that ends
// without a stamp is committed here, keeping what its operations did, and
// so is a step that a logical error ended (by the caller).
void RunStep(RunContext& run, StepUnit& unit, const MigrationStep& step,
             const PressOptions& options) {
  unit.Open(step, options);
  try {
    step.work(run);
  } catch (const std::exception& error) {
    if (unit.open() && !ConnectionLost(error)) unit.RecordFailure();
    throw;
  }
  if (unit.open()) unit.Commit("withheld");
}

// After an error: keeps the open step's work as it stands (a logical
// failure) or lets it roll back (a lost connection), and ends the hold.
void EndAfterError(RunContext& run, StepUnit& unit, bool held, const std::exception& error) {
  ff::CommsEngine& engine = run.data.ffCommsEngine1;
  if (ConnectionLost(error)) {
    unit.Abandon();
    engine.Disconnect();
    return;
  }
  try {
    if (unit.open()) unit.KeepAsItStands();
    if (held) run.data.ffDatabase.ReleasePress();
  } catch (const std::exception&) {
    engine.Disconnect();
  }
}

// After an interruption: rolls the open step back, ends the hold and reads
// the release the database now holds. A rollback that fails ends the
// session instead, which rolls the step back on the server's side.
RunOutcome EndInterrupted(RunContext& run, StepUnit& unit, bool held, const PressOptions& options) {
  TData& data = run.data;
  if (options.rolledBack)
    *options.rolledBack = unit.open() ? run.StepSource + " -> " + run.StepTarget : "";
  try {
    if (unit.open()) unit.RollBack();
    if (held) data.ffDatabase.ReleasePress();
  } catch (const std::exception&) {
    data.ffCommsEngine1.Disconnect();
  }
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
  StepUnit unit(run);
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
    // The window keeps repainting while a hold being ended is waited for;
    // an interruption ends the wait.
    data.ffDatabase.HoldPress({.limit = options.holdWait,
                               .note = options.holdWaitNote,
                               .pause = [&] {
                                 view.ProcessMessages();
                                 if (view.InterruptRequested()) throw RunInterrupted{};
                               }});
    held = true;
    if (!options.backup) data.ffDatabase.CheckIntegrity();
    if (options.beforeFirstChange) options.beforeFirstChange();
    if (options.backup) TakeBackup(data, current, options.backupFile);

    bool stopped = false;
    for (const MigrationStep& step : steps) {
      // The first step compares the release read above; every later one
      // reads it again.
      if (std::string(step.source) != kFirstRelease) current = RereadRelease(data);
      if (options.releaseAfter) *options.releaseAfter = current;
      if (step.clearsStepOkOnReread) run.StepOk = false;
      if ((stopped = view.StopRequested())) break;
      if (view.InterruptRequested()) throw RunInterrupted{};
      if (current != step.source) continue;
      if (options.beforeStep) options.beforeStep(step);
      RunStep(run, unit, step, options);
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
    return EndInterrupted(run, unit, held, options);
  } catch (const std::exception& error) {
    EndAfterError(run, unit, held, error);
    view.ShowError(kRunError, error.what());
    return RunOutcome::Failed;
  }
}

}  // namespace zelvan
