// The main window: server name and alias, the gauge, the button and the log.
#pragma once

#include <QWidget>
#include <chrono>

#include "data/tdata.h"
#include "data/upgrade_view.h"
#include "migration/driver.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QWindow;

namespace zelvan {

class LogBox;
class TEditOrvet;
class TComboBoxOrvet;

class TForm1 : public QWidget, public UpgradeView {
 public:
  explicit TForm1(TData& data, QWidget* parent = nullptr);

  // Event handlers.
  void FormActivate();
  void Button8Click();

  // The log line procedure of every step.
  void LogLine(const std::string& text) override;

  // UpgradeView.
  void ClearLog() override;
  void SetGaugeRange(int minimum, int maximum) override;
  void SetGaugePosition(int position) override;
  void ProcessMessages() override;
  void ShowError(const std::string& text, const std::string& cause = {}) override;
  bool StopRequested() const override { return closeRequested_; }

  // How long a press waits for a hold whose session is being ended (the
  // line saying so goes to stderr).
  void SetHoldWait(std::chrono::seconds wait) { holdWait_ = wait; }

  bool Running() const { return running_; }
  RunOutcome LastOutcome() const { return lastOutcome_; }

  // The form's controls, children of the form for its whole life.
  QLabel* const RxLabel1;
  TEditOrvet* const EditOrvet1;
  QLabel* const RxLabel2;
  TComboBoxOrvet* const ComboBoxOrvet1;
  QProgressBar* const Gauge1;
  QPushButton* const Button8;
  LogBox* const Memo1;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FocusWindowChanged(QWindow* window);

  TData& data_;
  bool running_ = false;
  bool closeRequested_ = false;
  bool activatedOnce_ = false;
  bool activating_ = false;  // FormActivate is running
  bool otherWindowHadFocus_ = false;
  RunOutcome lastOutcome_ = RunOutcome::Completed;
  std::chrono::seconds holdWait_{10};
};

}  // namespace zelvan
