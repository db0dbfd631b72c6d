/*
 * Sends both kinds of message through one helper, which passes the text to an installed handler or
 * else blocks in a modal box until it is closed.
 */
#include "app/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace zelvan {
namespace {

MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

void Show(QWidget* parent, QMessageBox::Icon icon, const QString& text, const QString& detail) {
  if (Handler()) {
    // The handler gets neither the icon nor the detail, so both kinds of message reach it alike.
    Handler()(parent, text);
    return;
  }
  QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
  if (!detail.isEmpty()) box.setDetailedText(detail);
  box.exec();
}

}  // namespace

void ShowMessage(QWidget* parent, const QString& text, const QString& detail) {
  Show(parent, QMessageBox::Information, text, detail);
}

void ShowErrorMessage(QWidget* parent, const QString& text) {
  Show(parent, QMessageBox::Critical, text, {});
}

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

}  // namespace zelvan
