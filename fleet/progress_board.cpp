/*
 * Turns the board's lines into text and writes them in one of two ways. In place, Show redraws the
 * whole table over the last one; otherwise it compares each line's state and step with what it
 * last wrote for that index and prints only changes, so callers must keep the stores in the same
 * order.
 */
#include "fleet/progress_board.h"

#include <algorithm>

namespace zelvan::fleet {

std::string ProgressBoard::Text(const BoardLine& line, std::size_t width) {
  // snprintf cuts a longer line off at 255 characters.
  char text[256];
  std::string step;
  if (!line.progress.step.empty())
    step = "step " + std::to_string(line.progress.index) + "/" +
           std::to_string(line.progress.count) + " " + line.progress.step;
  if (line.state == "pressing")
    std::snprintf(text, sizeof text, "%-*s  %-10s %-26s %3d%% %7.1f s", static_cast<int>(width),
                  line.store.c_str(), line.state.c_str(), step.c_str(), line.progress.percent,
                  line.progress.elapsed);
  else
    std::snprintf(text, sizeof text, "%-*s  %s", static_cast<int>(width), line.store.c_str(),
                  line.state.c_str());
  return text;
}

void ProgressBoard::Show(const std::vector<BoardLine>& lines) {
  if (!out_) return;
  std::size_t width = 5;
  for (const BoardLine& line : lines) width = std::max(width, line.store.size());
  if (inPlace_) {
    // Moves the cursor up over the lines drawn last time; each is then erased before it is
    // rewritten, so no tail of a longer text remains.
    if (drawn_ > 0) std::fprintf(out_, "\033[%dA", drawn_);
    for (const BoardLine& line : lines) std::fprintf(out_, "\033[2K%s\n", Text(line, width).c_str());
    drawn_ = static_cast<int>(lines.size());
    std::fflush(out_);
    return;
  }
  last_.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const BoardLine& line = lines[i];
    if (line.state == "waiting") continue;
    // A line per step begun and per end; not per percent.
    const std::string key = line.state + " " + line.progress.step;
    if (key == last_[i]) continue;
    last_[i] = key;
    std::fprintf(out_, "%s\n", Text(line, width).c_str());
  }
  std::fflush(out_);
}

}  // namespace zelvan::fleet
