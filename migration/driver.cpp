#include "migration/driver.h"

#include <algorithm>
#include <exception>

#include "ff/dictionary/result.h"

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

// One step in its own unit of work. The stamp commits it; a step that ends
// without a stamp is committed here, keeping what its operations did.
void RunStep(RunContext& run, const MigrationStep& step) {
  run.StepSource = step.source;
  run.data.ffDatabase.StartTransaction();
  run.UnitOpen = true;
  step.work(run);
  if (run.UnitOpen) {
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
                      const std::string& alias, const std::vector<MigrationStep>& steps) {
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

    if (!IsSource(steps, current)) {
      data.ffVlastnik.Close();
      return AtEnd(steps, current) ? RunOutcome::Completed : RunOutcome::NotInChain;
    }
    // Before the first change: the press is ours alone, and the file sound.
    data.ffDatabase.HoldPress();
    held = true;
    data.ffDatabase.CheckIntegrity();

    bool stopped = false;
    for (const MigrationStep& step : steps) {
      // The first step compares the release read above; every later one
      // reads it again.
      if (std::string(step.source) != kFirstRelease) current = RereadRelease(data);
      if (step.clearsStepOkOnReread) run.StepOk = false;
      if ((stopped = view.StopRequested())) break;
      if (current == step.source) RunStep(run, step);
    }
    current = RereadRelease(data);
    data.ffVlastnik.Close();
    data.ffDatabase.ReleasePress();
    held = false;
    if (stopped) return RunOutcome::Stopped;
    // Short of the end without an error: a stamp was withheld (step 4.00
    // logs its closing line either way).
    return AtEnd(steps, current) ? RunOutcome::Completed : RunOutcome::Withheld;
  } catch (const std::exception& error) {
    EndAfterError(run, held, error);
    view.ShowError(kRunError, error.what());
    return RunOutcome::Failed;
  }
}

}  // namespace zelvan
