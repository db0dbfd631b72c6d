// What the upgrade needs of its window: the log, the gauge, the message
// pump and the error box. The main window, the headless front end and the
// tests each implement it.
#pragma once

#include <string>
#include <vector>

namespace zelvan {

class UpgradeView {
 public:
  virtual ~UpgradeView() = default;

  // Appends one line to the log and repaints the log at once.
  virtual void LogLine(const std::string& text) = 0;
  virtual void ClearLog() = 0;
  virtual void SetGaugeRange(int minimum, int maximum) = 0;
  virtual void SetGaugePosition(int position) = 0;
  // Lets the window repaint and take input once.
  virtual void ProcessMessages() = 0;
  // A modal message box with `text`; `cause` says what failed and where
  // (the box's detail).
  virtual void ShowError(const std::string& text, const std::string& cause = {}) = 0;
  // True once the user asked to close the window during a run: the running
  // task is waited for, but no further step starts.
  virtual bool StopRequested() const { return false; }
  // True once the run was asked to end at once (a signal to the headless
  // press): the open step is rolled back at the next safe point.
  virtual bool InterruptRequested() const { return false; }
};

// Thrown at a safe point once InterruptRequested() holds. Deliberately no
// std::exception: the operations' own handlers, which turn an error into
// their failure line, let it through to the driver.
struct RunInterrupted {};

// Keeps the log lines and the boxes; the gauge and the pump have no one to
// show to. For runs without a window that report afterwards.
class CollectingView : public UpgradeView {
 public:
  void LogLine(const std::string& text) override { lines.push_back(text); }
  void ClearLog() override { lines.clear(); }
  void SetGaugeRange(int, int) override {}
  void SetGaugePosition(int) override {}
  void ProcessMessages() override {}
  void ShowError(const std::string& text, const std::string& cause = {}) override {
    errors.push_back(text);
    causes.push_back(cause);
  }

  std::vector<std::string> lines;
  std::vector<std::string> errors;
  std::vector<std::string> causes;
};

}  // namespace zelvan
