#include "migration/stamp.h"

namespace zelvan {

bool WriteStamp(RunContext& run, const std::string& closingLine) {
  // The last safe point of a step: interrupted, it is rolled back whole.
  if (run.view.InterruptRequested()) throw RunInterrupted{};
  const std::string& target = run.StepTarget;
  TData& data = run.data;
  data.ffDatabase.Close();
  data.ffCommsEngine1.Close();
  if (!run.StepOk) return false;
  data.ffCommsEngine1.Open();
  data.ffDatabase.Open();
  data.ffVlastnik.Close();
  data.ffVlastnik.Open();
  ff::Field& version = data.ffVlastnik.FieldByName("VLA_VER");
  // A release never moves backwards, nor past a step that did not run.
  if (data.ffVlastnik.Eof() || version.AsString() != run.StepSource)
    throw ff::Error(ff::kErrInvalidState,
                    "the stored release is no longer " + run.StepSource + "; stamp " + target +
                        " not written");
  data.ffVlastnik.Edit();
  version.SetAsString(target);
  data.ffVlastnik.Post();
  // The step's work becomes durable together with its stamp.
  if (run.CommitStamped) run.CommitStamped(closingLine);
  data.ffVlastnik.Close();
  return true;
}

void StampVersion(RunContext& run) {
  const std::string& target = run.StepTarget;
  const std::string done = "Přechod na " + target + " dokončen úspěšně";
  if (WriteStamp(run, done)) {
    run.LogLine(done);
  } else {
    run.StampWithheld = true;
    run.LogLine("Chyba - přechod na " + target + " nedokončen úspěšně");
  }
}

void LogStepStart(RunContext& run) {
  run.LogLine("Verze " + run.StepSource + " nalezena.");
}

}  // namespace zelvan
