/*
 * Swaps the process-wide formats and hooks for fixed ones while a test runs, and builds a small
 * dialog that counts clicks on its default button.
 */
#include "tests/controls/fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace zelvan::test {

ExampleLocale::ExampleLocale() : savedFormats_(ff::Formats()), savedHooks_(Hooks()) {
  ff::FormatSettings& formats = ff::Formats();
  formats.dateSeparator = '.';
  formats.timeSeparator = ':';
  formats.decimalSeparator = ',';
  formats.shortDateFormat = "dd.mm.yy";
  formats.longTimeFormat = "h:nn:ss";
  // These lambdas hold this, so the destructor has to put the old hooks back before the object is
  // gone; instances that overlap must therefore end in reverse order.
  Hooks().errorBox = [this](QWidget*, const QString& text) { errorBoxes << text; };
  Hooks().beep = [this] { ++beeps; };
  Hooks().today = [] { return QDate(2026, 12, 14); };
}

ExampleLocale::~ExampleLocale() {
  ff::Formats() = savedFormats_;
  Hooks() = savedHooks_;
}

TestForm::TestForm(QWidget* control) : control(control) {
  resize(200, 120);
  control->setParent(this);
  control->setGeometry(8, 8, 121, 21);
  other = new QLineEdit(this);
  other->setGeometry(8, 40, 121, 21);
  defaultButton = new QPushButton("OK", this);
  defaultButton->setGeometry(8, 72, 75, 25);
  defaultButton->setDefault(true);
  QObject::connect(defaultButton, &QPushButton::clicked, [this] { ++defaultClicks; });
  setTabOrder(control, other);
  setTabOrder(other, defaultButton);
}

// False when the window never becomes active, because hasFocus needs an active window.
bool TestForm::ShowWithFocus() {
  show();
  activateWindow();
  if (!QTest::qWaitForWindowActive(this)) return false;
  control->setFocus(Qt::OtherFocusReason);
  return control->hasFocus();
}

}  // namespace zelvan::test
