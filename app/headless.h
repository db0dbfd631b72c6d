// The upgrade without a window: log lines on stdout, progress and the
// error box on stderr.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "data/upgrade_view.h"
#include "migration/driver.h"

namespace zelvan {

class HeadlessView : public UpgradeView {
 public:
  // `log` may be null (the lines are kept in `lines` all the same);
  // `logFile`, when given, gets each line with a UTC timestamp.
  HeadlessView(std::FILE* log, std::FILE* status, bool progressBar, std::FILE* logFile = nullptr);

  // With a progress bar each step that runs has one line, redrawn in place
  // below the log lines: "step 12/45 4.11 -> 4.12 [####    ]  50% 1.2 s".
  void SetStep(int index, int count, const std::string& releases);
  // The step is committed: its line shows 100% and is ended.
  void EndStep();
  // Ends an open progress line.
  void EndProgress() { EndBar(); }

  void LogLine(const std::string& text) override;
  void ClearLog() override {}
  void SetGaugeRange(int minimum, int maximum) override;
  void SetGaugePosition(int position) override;
  void ProcessMessages() override {}
  // A SIGINT or SIGTERM arrived (see app/interrupt.h).
  bool InterruptRequested() const override;
  // The cause, then the box's text on a line of its own.
  void ShowError(const std::string& text, const std::string& cause = {}) override;

  std::vector<std::string> lines;  // every log line of the run
  std::string cause;               // of the error shown, if any

 private:
  void Draw(int percent);
  void EndBar();
  std::FILE* log_;
  std::FILE* status_;
  bool progressBar_;
  std::FILE* logFile_;
  std::string step_;
  std::chrono::steady_clock::time_point stepStarted_ = std::chrono::steady_clock::now();
  bool barOpen_ = false;
  int lastDrawn_ = -1;
  std::size_t drawnWidth_ = 0;
  int minimum_ = 0, maximum_ = 100;
};

// Exit status of a headless run: 0 the database is at 4.45, 1 a stamp was
// withheld, 2 an error ended the run, 3 the stored release is not in the
// chain, 130 interrupted (the press itself exits 128 + the signal's number).
int ExitStatus(RunOutcome outcome);

}  // namespace zelvan
