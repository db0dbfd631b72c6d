// zelvan-db run in-process: its exit status and what it wrote.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tools/zelvan_db/cli.h"

namespace zelvan::testing {

struct Outcome {
  int status;
  std::string out, err;
};

inline Outcome ZelvanDbRun(std::vector<std::string> args) {
  args.insert(args.begin(), "zelvan-db");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  const int status = db::RunZelvanDb(static_cast<int>(argv.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

}  // namespace zelvan::testing
