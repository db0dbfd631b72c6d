#include "migration/stamp.h"

namespace zelvan {

bool WriteStamp(RunContext& run, const std::string& target) {
  TData& data = run.data;
  data.ffDatabase.Close();
  data.ffCommsEngine1.Close();
  if (!run.StepOk) return false;
  data.ffCommsEngine1.Open();
  data.ffDatabase.Open();
  data.ffVlastnik.Close();
  data.ffVlastnik.Open();
  data.ffVlastnik.Edit();
  data.ffVlastnik.FieldByName("VLA_VER").SetAsString(target);
  data.ffVlastnik.Post();
  data.ffVlastnik.Close();
  return true;
}

void StampVersion(RunContext& run, const std::string& target) {
  if (WriteStamp(run, target)) {
    run.LogLine("Přechod na " + target + " dokončen úspěšně");
  } else {
    run.StampWithheld = true;
    run.LogLine("Chyba - přechod na " + target + " nedokončen úspěšně");
  }
}

void LogStepStart(RunContext& run, const std::string& source) {
  run.LogLine("Verze " + source + " nalezena.");
}

}  // namespace zelvan
