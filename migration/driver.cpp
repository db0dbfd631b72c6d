#include "migration/driver.h"

#include <exception>

namespace zelvan {
namespace {

constexpr const char* kFirstRelease = "4.00";
constexpr const char* kRunError = "Špatně nastavený server nebo alias";

// VLA_VER of the first row of the open owner table; empty without rows.
std::string ReadRelease(TData& data) {
  ff::Field& version = data.ffVlastnik.FieldByName("VLA_VER");
  return data.ffVlastnik.Eof() ? std::string() : version.AsString();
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

    for (const MigrationStep& step : steps) {
      // The first step compares the release read above; every later one
      // reads it again.
      if (std::string(step.source) != kFirstRelease) current = RereadRelease(data);
      if (step.clearsStepOkOnReread) run.StepOk = false;
      if (view.StopRequested()) {
        data.ffVlastnik.Close();
        return RunOutcome::Stopped;
      }
      if (current == step.source) step.work(run);
    }
    data.ffVlastnik.Close();
  } catch (const std::exception&) {
    view.ShowError(kRunError);
    return RunOutcome::Failed;
  }
  return run.StampWithheld ? RunOutcome::Withheld : RunOutcome::Completed;
}

}  // namespace zelvan
