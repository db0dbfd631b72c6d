// zelvan-fleet: plan, press, status and discover over the stores of a
// fleet file.
#pragma once

#include <ostream>

namespace zelvan::fleet {

// Runs the command line; reports go to `out`, warnings, progress and
// errors to `err` (progress also to the terminal of stderr, when it is one).
int RunZelvanFleet(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace zelvan::fleet
