/*
 * Hands events to RouteEvent with QComboBox's own handler as a callback, drops a typed space while
 * OnClickSpace is set, and calls ReportTabExit once QComboBox has handled a focus loss that
 * LeavesControl confirms.
 */
#include "controls/combo_box_orvet.h"

#include <QFocusEvent>

namespace zelvan {

TComboBoxOrvet::TComboBoxOrvet(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  SetEnterIsTab(true);
}

bool TComboBoxOrvet::event(QEvent* event) {
  return RouteEvent(this, event, [this](QEvent* e) { return QComboBox::event(e); });
}

void TComboBoxOrvet::keyPressEvent(QKeyEvent* event) {
  if (event->text() == QLatin1String(" ") && OnClickSpace) {
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void TComboBoxOrvet::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  if (LeavesControl(event->reason())) ReportTabExit(this);
}

}  // namespace zelvan
