// Writing a step's target release into VLA_VER.
#pragma once

#include <string>

#include "data/run_context.h"

namespace zelvan {

// Deactivates the database and the comms engine; when StepOk is true,
// reconnects and writes the running step's target into VLA_VER. Returns whether it wrote.
// Logs nothing: `closingLine` is the line the step logs once the stamp is
// durable, recorded in the history with the step's other lines.
bool WriteStamp(RunContext& run, const std::string& closingLine = {});

// WriteStamp, then "Přechod na <target> dokončen úspěšně" or
// "Chyba - přechod na <target> nedokončen úspěšně".
void StampVersion(RunContext& run);

// "Verze <source> nalezena." for the running step.
void LogStepStart(RunContext& run);

}  // namespace zelvan
