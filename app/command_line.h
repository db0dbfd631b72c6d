// zelvan-updater's command line, read alike by the program and by the
// window program it hands the window to.
#pragma once

#include <string>
#include <variant>

#include "app/headless_run.h"

namespace zelvan {

inline constexpr const char* kUpdaterProgram = "zelvan-updater";
inline constexpr const char* kWithoutWindow = "run the upgrade without a window with --cli";

struct UpdaterCommand {
  bool headless = false;  // --cli
  HeadlessOptions options;
};

// The command argv asks for, or the exit status when reading it ended the
// run: 0 after --help or --version, 2 after a usage error said on stderr
// (for the window: an argument it does not take, or no display).
std::variant<UpdaterCommand, int> ReadUpdaterCommand(int argc, char** argv);

// A usage error: one line on stderr; the exit status, 2.
int UpdaterUsageError(const std::string& cause);

}  // namespace zelvan
