#include "controls/control_hooks.h"

#include <QApplication>
#include <QMessageBox>

namespace zelvan {

ControlHooks& Hooks() {
  static ControlHooks hooks{
      [](QWidget* parent, const QString& text) {
        QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok, parent);
        box.exec();
      },
      [] { QApplication::beep(); },
      [] { return QDate::currentDate(); },
  };
  return hooks;
}

}  // namespace zelvan
