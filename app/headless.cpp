#include "app/headless.h"

#include <algorithm>

namespace zelvan {

HeadlessView::HeadlessView(std::FILE* log, std::FILE* status, bool progressBar)
    : log_(log), status_(status), progressBar_(progressBar) {}

void HeadlessView::LogLine(const std::string& text) {
  EndBar();
  std::fprintf(log_, "%s\n", text.c_str());
  std::fflush(log_);
}

void HeadlessView::SetGaugeRange(int minimum, int maximum) {
  EndBar();
  minimum_ = minimum;
  maximum_ = std::max(maximum, minimum + 1);
  lastDrawn_ = -1;
}

void HeadlessView::SetGaugePosition(int position) {
  if (!progressBar_) return;
  const int percent =
      std::clamp((position - minimum_) * 100 / (maximum_ - minimum_), 0, 100);
  if (percent == lastDrawn_) return;
  lastDrawn_ = percent;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  std::fprintf(status_, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
               std::string(kWidth - filled, ' ').c_str(), percent);
  std::fflush(status_);
  barOpen_ = true;
}

void HeadlessView::ShowError(const std::string& text, const std::string& cause) {
  EndBar();
  std::fprintf(status_, "%s\n", text.c_str());
  if (!cause.empty()) std::fprintf(status_, "%s\n", cause.c_str());
  std::fflush(status_);
}

void HeadlessView::EndBar() {
  if (!barOpen_) return;
  std::fputc('\n', status_);
  barOpen_ = false;
}

int ExitStatus(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::Completed:
    case RunOutcome::Stopped:
      return 0;
    case RunOutcome::Withheld:
      return 1;
    case RunOutcome::Failed:
      return 2;
    case RunOutcome::NotInChain:
      return 3;
  }
  return 2;
}

}  // namespace zelvan
