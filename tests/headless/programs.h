// The built programs run as an operator runs them: zelvan-updater --cli
// from a program folder, and zelvan-db.
#pragma once

#include <string>

#include "tests/support/running.h"
#include "tests/support/upgrade_env.h"

namespace zelvan::testing {

struct Result {
  int status;  // -1 when it did not exit normally
  std::string out;
};

// Runs a copy of zelvan-updater placed in the environment's program folder
// with `args`; its stderr goes to stderr.txt there.
Result RunCli(UpgradeEnv& env, const std::string& args);

// Runs zelvan-db with `args`; its stderr goes to `errPath`.
Result RunDb(const std::string& args, const std::string& errPath);

// Runs a shell command line; its stderr goes to `errPath`.
Result RunCommand(const std::string& commandLine, const std::string& errPath);

}  // namespace zelvan::testing
