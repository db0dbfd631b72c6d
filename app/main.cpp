// zelvan-updater: with --cli the upgrade headless; otherwise it hands its
// command line to the window program beside it, so that a run without a
// window never loads the window toolkit.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "ff/client/client_options.h"

namespace {

constexpr const char* kWindowProgram = "zelvan-updater-window";

// Replaces this process with the window program (same process, same
// arguments); returns only when it cannot start, after saying why.
int StartWindow(int argc, char** argv) {
  std::string window = ff::ProgramDir() + kWindowProgram;
  std::vector<char*> args(argv, argv + argc + 1);
  args[0] = window.data();
  ::execv(window.c_str(), args.data());
  return zelvan::UpdaterUsageError("the window cannot open (" + window + ": " +
                                   std::strerror(errno) + "); " + zelvan::kWithoutWindow);
}

}  // namespace

int main(int argc, char** argv) {
  const auto read = zelvan::ReadUpdaterCommand(argc, argv);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const auto& command = std::get<zelvan::UpdaterCommand>(read);
  if (command.headless) return zelvan::RunHeadless(command.options);
  return StartWindow(argc, argv);
}
