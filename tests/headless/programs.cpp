#include "tests/headless/programs.h"

#include <stdio.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <stdexcept>

namespace zelvan::testing {
namespace fs = std::filesystem;
namespace {

Result RunShell(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  std::array<char, 4096> buffer;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  // A shell that cannot find the program still exits normally, with 127, so that case is not -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

}  // namespace

Result RunCli(UpgradeEnv& env, const std::string& args) {
  const std::string binary = env.dir() + "zelvan-updater";
  // Renamed into place: the kernel may still count the last run's process
  // as executing the old file for a moment after it was reaped, and a file
  // being executed cannot be opened for writing.
  fs::copy_file(ZELVAN_UPDATER_PATH, binary + ".new", fs::copy_options::overwrite_existing);
  fs::rename(binary + ".new", binary);
  return RunShell(binary + " --cli " + args + " 2>" + env.dir() + "stderr.txt");
}

Result RunDb(const std::string& args, const std::string& errPath) {
  return RunShell(std::string(ZELVAN_DB_PATH) + " " + args + " 2>" + errPath);
}

Result RunCommand(const std::string& commandLine, const std::string& errPath) {
  return RunShell(commandLine + " 2>" + errPath);
}

}  // namespace zelvan::testing
