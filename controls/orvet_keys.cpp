/*
 * Sends a control's key events on to its base handler, turning Enter into Tab on the way, and
 * keeps what is needed to report a Tab exit once the focus has gone. A key press sets FTabExit and
 * FLastShift; ReportTabExit reads both afterwards, so the press has to be routed before the focus
 * loss is reported.
 */
#include "controls/orvet_keys.h"

namespace zelvan {
namespace {

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

std::unique_ptr<QKeyEvent> TabFor(const QKeyEvent& key) {
  return std::make_unique<QKeyEvent>(key.type(), Qt::Key_Tab, key.modifiers(), QStringLiteral("\t"),
                                     key.isAutoRepeat());
}

}  // namespace

bool OrvetKeys::RouteEvent(QObject* sender, QEvent* event,
                           const std::function<bool(QEvent*)>& base) {
  std::unique_ptr<QKeyEvent> tab;
  if (event->type() == QEvent::KeyPress)
    tab = KeyDown(sender, *static_cast<QKeyEvent*>(event));
  else if (event->type() == QEvent::KeyRelease)
    tab = KeyUp(*static_cast<QKeyEvent*>(event));
  if (!tab) return base(event);
  const bool handled = base(tab.get());
  // The base handler saw only the replacement Tab, so its accepted state is copied back to the
  // event that Qt goes on to examine.
  event->setAccepted(tab->isAccepted());
  return handled;
}

std::unique_ptr<QKeyEvent> OrvetKeys::KeyDown(QObject* sender, const QKeyEvent& key) {
  std::unique_ptr<QKeyEvent> tab;
  if (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) {
    FTabExit = true;
  } else if (IsEnter(key.key())) {
    if (FEnterIsTab) {
      tab = TabFor(key);
      FTabExit = true;
    }
  } else if (key.key() == Qt::Key_Space && OnClickSpace) {
    OnClickSpace(sender);
  }
  // Keypad Enter also carries KeypadModifier, which this mask drops.
  FLastShift = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  return tab;
}

std::unique_ptr<QKeyEvent> OrvetKeys::KeyUp(const QKeyEvent& key) const {
  if (IsEnter(key.key()) && FEnterIsTab) return TabFor(key);
  return nullptr;
}

void OrvetKeys::ReportTabExit(QObject* sender) {
  if (FTabExit && OnTabExit) OnTabExit(sender, FLastShift);
  // Cleared even without a handler, so a later exit by mouse is not reported as a Tab exit.
  FTabExit = false;
}

bool OrvetKeys::LeavesControl(Qt::FocusReason reason) {
  return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

}  // namespace zelvan
