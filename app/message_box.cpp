#include "app/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace zelvan {
namespace {

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text, const QString& detail) {
  if (Handler()) {
    Handler()(parent, text);
    return;
  }
  QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                  QMessageBox::Ok, parent);
  if (!detail.isEmpty()) box.setDetailedText(detail);
  box.exec();
}

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

}  // namespace zelvan
