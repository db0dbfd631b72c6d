/*
 * Shows a run on plain streams: log lines, a progress bar redrawn in place, and errors; it also
 * maps outcomes to exit statuses. SetStep names the step and opens the bar, gauge calls redraw it,
 * and EndBar finishes it; with no step named, Draw does nothing. The bar's state is kept so that
 * LogLine can wipe it, print, and put it back. The streams are used but not closed here.
 */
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

// The range returns to 0..100 because the step before may have set its own.
void HeadlessView::SetStep(int index, int count, const std::string& releases) {
  EndBar();
  step_ = "step " + std::to_string(index) + "/" + std::to_string(count) + " " + releases;
  stepStarted_ = std::chrono::steady_clock::now();
  minimum_ = 0;
  maximum_ = 100;
  Draw(0);
}

// Draw comes first, as EndBar clears the step name it needs.
void HeadlessView::EndStep() {
  Draw(100);
  EndBar();
}

void HeadlessView::LogLine(const std::string& text) {
  // The bar gives way to the line and comes back below it.
  const bool redraw = barOpen_;
  if (barOpen_) {
    // Blanks cover the old bar, so a shorter log line leaves no remains of it on a shared
    // terminal.
    std::fprintf(status_, "\r%s\r", std::string(drawnWidth_, ' ').c_str());
    std::fflush(status_);
    barOpen_ = false;
  }
  lines.push_back(text);
  if (log_) {
    std::fprintf(log_, "%s\n", text.c_str());
    std::fflush(log_);
  }
  if (logFile_) {
    std::fprintf(logFile_, "%s %s\n", UtcNow().c_str(), text.c_str());
    std::fflush(logFile_);
  }
  if (redraw) Draw(lastDrawn_);
}

bool HeadlessView::InterruptRequested() const { return InterruptSignal() != 0; }

// The range is kept at least 1 wide, as SetGaugePosition divides by it: 5..5 becomes 5..6.
void HeadlessView::SetGaugeRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = std::max(maximum, minimum + 1);
}

// With a range of 0..250, position 100 gives 40. An unchanged percentage is not drawn again.
void HeadlessView::SetGaugePosition(int position) {
  const int percent =
      std::clamp((position - minimum_) * 100 / (maximum_ - minimum_), 0, 100);
  if (percent != lastDrawn_) Draw(percent);
}

void HeadlessView::Draw(int percent) {
  if (!progressBar_ || step_.empty()) return;
  lastDrawn_ = percent;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStarted_).count();
  const int width = std::fprintf(status_, "\r%s [%s%s] %3d%% %.1f s", step_.c_str(),
                                 std::string(filled, '#').c_str(),
                                 std::string(kWidth - filled, ' ').c_str(), percent, elapsed);
  std::fflush(status_);
  // The count from fprintf includes the carriage return, which takes no column; a failed write
  // counts as 0.
  drawnWidth_ = width > 1 ? static_cast<std::size_t>(width - 1) : 0;
  barOpen_ = true;
}

void HeadlessView::ShowError(const std::string& text, const std::string& cause) {
  EndBar();
  this->cause = cause;
  // The cause first: the box's text is the same for every error.
  if (!cause.empty()) std::fprintf(status_, "%s\n", cause.c_str());
  std::fprintf(status_, "%s\n", text.c_str());
  std::fflush(status_);
}

void HeadlessView::EndBar() {
  if (barOpen_) std::fputc('\n', status_);
  barOpen_ = false;
  step_.clear();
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
    // 130 is 128 + 2, for SIGINT; RunHeadless works out the status itself when it knows the
    // signal.
    case RunOutcome::Interrupted:
      return 130;
  }
  return 2;
}

}  // namespace zelvan
