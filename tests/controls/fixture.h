// Shared fixtures of the control tests: the example formats with today's
// date fixed, observed error boxes and beeps, and a small form.
#pragma once

#include <QDialog>
#include <QStringList>

#include "controls/control_hooks.h"
#include "ff/util/format_settings.h"

class QLineEdit;
class QPushButton;

namespace zelvan::test {

// Date separator ".", time separator ":", decimal separator ",", short date
// "dd.mm.yy", long time "h:nn:ss", today 14 December 2026; error boxes and
// beeps are recorded instead of shown. Restores everything when it ends.
class ExampleLocale {
 public:
  ExampleLocale();
  ~ExampleLocale();

  QStringList errorBoxes;
  int beeps = 0;

 private:
  ff::FormatSettings savedFormats_;
  ControlHooks savedHooks_;
};

// A dialog with the control under test first in the tab order, then a line
// edit and a default button. Its cancel is counted, not carried out.
class TestForm : public QDialog {
 public:
  explicit TestForm(QWidget* control);

  // Shows and activates the form with the focus in the control.
  bool ShowWithFocus();
  void reject() override { ++rejects; }

  QWidget* control;
  QLineEdit* other;
  QPushButton* defaultButton;
  int rejects = 0;
  int defaultClicks = 0;
};

}  // namespace zelvan::test
