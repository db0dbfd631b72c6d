// The commands of zelvan-db, one entry each: its name, its help, and how
// it reads its arguments and runs. The command line is built from this table.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ff/dictionary/status.h"

namespace CLI {
class App;
}

namespace zelvan::db {

// Runs a command whose arguments have been parsed; `*clean` is cleared
// when it found differences (verify).
using CommandRun = std::function<ff::Status(std::ostream& out, bool* clean)>;

struct CommandEntry {
  const char* name;
  std::string help;
  // Declares the command's arguments and options on `command`, bound to
  // state of its own, and returns what runs it once they are parsed.
  std::function<CommandRun(CLI::App& command)> define;
};

const std::vector<CommandEntry>& Commands();

}  // namespace zelvan::db
