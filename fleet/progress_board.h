// Live progress of a fleet press: one line per store (its state, step,
// percent of the step and time since its press began). On a terminal the
// lines are a table redrawn in place; elsewhere a line is written when a
// store starts a step or ends.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "fleet/store_press.h"

namespace zelvan::fleet {

struct BoardLine {
  std::string store;
  std::string state;  // "waiting", "pressing", or the outcome
  Progress progress;
};

class ProgressBoard {
 public:
  ProgressBoard(std::FILE* out, bool inPlace) : out_(out), inPlace_(inPlace) {}
  void Show(const std::vector<BoardLine>& lines);

 private:
  static std::string Text(const BoardLine& line, std::size_t width);
  std::FILE* out_;
  bool inPlace_;
  int drawn_ = 0;                  // lines of the table on screen
  std::vector<std::string> last_;  // per store: what was last written
};

}  // namespace zelvan::fleet
