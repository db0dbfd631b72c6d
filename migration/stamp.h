// Writing a step's target release into VLA_VER.
#pragma once

#include <string>

#include "data/run_context.h"

namespace zelvan {

// Deactivates the database and the comms engine; when StepOk is true,
// reconnects and writes `target` into VLA_VER. Returns whether it wrote.
// Logs nothing: `closingLine` is the line the step logs once the stamp is
// durable, recorded in the history with the step's other lines.
bool WriteStamp(RunContext& run, const std::string& target, const std::string& closingLine = {});

// WriteStamp, then "Přechod na <target> dokončen úspěšně" or
// "Chyba - přechod na <target> nedokončen úspěšně".
void StampVersion(RunContext& run, const std::string& target);

// "Verze <source> nalezena."
void LogStepStart(RunContext& run, const std::string& source);

}  // namespace zelvan
