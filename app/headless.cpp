#include "app/headless.h"

#include <algorithm>
#include <ctime>

#include "app/interrupt.h"
#include "ff/util/utc_time.h"

namespace zelvan {

namespace {

std::string UtcNow() { return ff::UtcTime(std::time(nullptr), "%Y-%m-%dT%H:%M:%SZ"); }

}  // namespace

HeadlessView::HeadlessView(std::FILE* log, std::FILE* status, bool progressBar,
                           std::FILE* logFile)
    : log_(log), status_(status), progressBar_(progressBar), logFile_(logFile) {}

void HeadlessView::SetStep(int index, int count, const std::string& releases) {
  EndBar();
  step_ = "step " + std::to_string(index) + "/" + std::to_string(count) + " " + releases;
  stepStarted_ = std::chrono::steady_clock::now();
  lastDrawn_ = -1;
}

void HeadlessView::LogLine(const std::string& text) {
  EndBar();
  lines.push_back(text);
  if (log_) {
    std::fprintf(log_, "%s\n", text.c_str());
    std::fflush(log_);
  }
  if (logFile_) {
    std::fprintf(logFile_, "%s %s\n", UtcNow().c_str(), text.c_str());
    std::fflush(logFile_);
  }
}

bool HeadlessView::InterruptRequested() const { return InterruptSignal() != 0; }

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
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStarted_).count();
  std::fprintf(status_, "\r%s%s[%s%s] %3d%% %.1f s", step_.c_str(), step_.empty() ? "" : " ",
               std::string(filled, '#').c_str(), std::string(kWidth - filled, ' ').c_str(),
               percent, elapsed);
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
    case RunOutcome::Interrupted:
      return 130;
  }
  return 2;
}

}  // namespace zelvan
