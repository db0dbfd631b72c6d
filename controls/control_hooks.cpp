/*
 * Builds the toolkit's hooks and keeps the single set in use.
 */
#include "controls/control_hooks.h"

#include <QApplication>
#include <QMessageBox>

namespace zelvan {

ControlHooks ToolkitHooks() {
  return {
      [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok, parent);
        box.exec();
      },
      [] { QApplication::beep(); },
      [] { return QDate::currentDate(); },
  };
}

ControlHooks& Hooks() {
  // Built at the first call; callers get a reference, so an assignment through it lasts.
  static ControlHooks hooks = ToolkitHooks();
  return hooks;
}

}  // namespace zelvan
