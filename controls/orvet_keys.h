// Enter taken as Tab, the Space event and the report of a Tab exit: the key
// handling that both entry controls share.
#pragma once

#include <QKeyEvent>
#include <functional>
#include <memory>

#include "controls/orvet_types.h"

namespace zelvan {

class OrvetKeys {
 public:
  bool EnterIsTab() const { return FEnterIsTab; }
  void SetEnterIsTab(bool value) { FEnterIsTab = value; }

  TTabExitEvent OnTabExit;
  TNotifyEvent OnClickSpace;

 protected:
  // Runs the key-down and key-up notification for a key event and hands
  // the event, or the Tab it was turned into, to `base`; any other event
  // goes to `base` unchanged.
  bool RouteEvent(QObject* sender, QEvent* event, const std::function<bool(QEvent*)>& base);

  // After the focus has left: OnTabExit when it left by Tab.
  void ReportTabExit(QObject* sender);

  // Whether a focus change of this reason is the focus leaving the control
  // for another control (and not the window losing activation or a popup
  // opening).
  static bool LeavesControl(Qt::FocusReason reason);

  bool FTabExit = false;
  Qt::KeyboardModifiers FLastShift;

 private:
  std::unique_ptr<QKeyEvent> KeyDown(QObject* sender, const QKeyEvent& key);
  std::unique_ptr<QKeyEvent> KeyUp(const QKeyEvent& key) const;

  bool FEnterIsTab = true;
};

}  // namespace zelvan
