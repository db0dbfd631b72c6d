// The upgrade without a window: log lines on stdout, progress and the
// error box on stderr.
#pragma once

#include <cstdio>
#include <string>

#include "data/upgrade_view.h"
#include "migration/driver.h"

namespace zelvan {

class HeadlessView : public UpgradeView {
 public:
  HeadlessView(std::FILE* log, std::FILE* status, bool progressBar);

  void LogLine(const std::string& text) override;
  void ClearLog() override {}
  void SetGaugeRange(int minimum, int maximum) override;
  void SetGaugePosition(int position) override;
  void ProcessMessages() override {}
  // The box's text, then the cause on a line of its own.
  void ShowError(const std::string& text, const std::string& cause = {}) override;

 private:
  void EndBar();
  std::FILE* log_;
  std::FILE* status_;
  bool progressBar_;
  bool barOpen_ = false;
  int lastDrawn_ = -1;
  int minimum_ = 0, maximum_ = 100;
};

// Exit status of a headless run: 0 the database is at 4.45, 1 a stamp was
// withheld, 2 an error ended the run, 3 the stored release is not in the
// chain.
int ExitStatus(RunOutcome outcome);

}  // namespace zelvan
