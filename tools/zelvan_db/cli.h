// The zelvan-db command line: parses the arguments and runs one command.
#pragma once

#include <ostream>

namespace zelvan::db {

// Returns the exit status: 0 for success; for bad input one line on `err`
// and a non-zero status.
int RunZelvanDb(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace zelvan::db
