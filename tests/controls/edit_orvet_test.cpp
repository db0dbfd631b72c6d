// TEditOrvet in a form: keys, focus leaving, the button and painting.
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "controls/edit_orvet.h"
#include "tests/controls/fixture.h"
#include "tests/controls/registry.h"

namespace zelvan::test {
namespace {

// Unscoped, so that the unary + in the rows turns a value into the int that the test column holds.
enum Exit { kTab, kShiftTab, kEnter, kOther };

// The two lists grow together, one entry in each per OnTabExit call, so the same index means the
// same call.
struct TabExits {
  QList<QObject*> senders;
  QList<Qt::KeyboardModifiers> shifts;
};

void Watch(TEditOrvet* edit, TabExits& exits) {
  edit->OnTabExit = [&exits](QObject* sender, Qt::KeyboardModifiers shift) {
    exits.senders << sender;
    exits.shifts << shift;
  };
}

// Columns of dark (text) pixels inside the border of a grabbed control.
QPair<int, int> DarkColumns(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  // A result of -1 in both means that no dark pixel was found; callers have to check for it.
  int first = -1;
  int last = -1;
  // Columns are visited from left to right, so the first hit fixes first and the latest hit leaves
  // last at the rightmost dark column. Four pixels at each edge are skipped to keep the border
  // out.
  for (int x = 4; x < image.width() - 4; ++x)
    for (int y = 4; y < image.height() - 4; ++y)
      if (qGray(image.pixel(x, y)) < 100) {
        if (first < 0) first = x;
        last = x;
      }
  return {first, last};
}

// Tests that depend on focus or on neighbouring controls place the edit in a TestForm; those about
// typing, the space event or button geometry use it alone. Where a test creates an ExampleLocale,
// beeps and error boxes are counted through it.
class EditOrvetTest : public QObject {
  Q_OBJECT

 private slots:
  void leavesFocus_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("precision");
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("keepsFocus");
    QTest::addColumn<int>("tabExitShift");  // -1: no OnTabExit

    // Zero cannot stand for "no event", because NoModifier is itself zero and is what a plain Tab
    // reports.
    const int none = -1;
    const int plain = Qt::NoModifier;
    // The missing year is filled in on leaving: 5.3 becomes 5.3.26, without padding the day or
    // month.
    QTest::newRow("date by Tab") << +ttDate << 0 << "" << "5.3" << +kTab << "5.3.26" << false
                                 << plain;
    // With the day alone, both month and year are filled in: 5 becomes 5.12.26.
    QTest::newRow("date by Shift+Tab") << +ttDate << 0 << "" << "5" << +kShiftTab << "5.12.26"
                                       << false << int(Qt::ShiftModifier);
    // Six digits without separators are split into pairs, and the leading zeros stay: 050324
    // becomes 05.03.24.
    QTest::newRow("date by Enter") << +ttDate << 0 << "" << "050324" << +kEnter << "05.03.24"
                                   << false << plain;
    QTest::newRow("date by mouse") << +ttDate << 0 << "" << "5" << +kOther << "5.12.26" << false
                                   << none;
    // A date that cannot be read empties the control and keeps the focus there. No OnTabExit is
    // raised although Tab was pressed.
    QTest::newRow("date 5..3") << +ttDate << 0 << "" << "5..3" << +kTab << "" << true << none;
    QTest::newRow("date of five digits") << +ttDate << 0 << "" << "12345" << +kTab << "" << true
                                         << none;
    // The check does not depend on the key: a mouse exit with a wrong date also ends with the
    // focus back in the control.
    QTest::newRow("wrong date by mouse") << +ttDate << 0 << "" << "5..3" << +kOther << "" << true
                                         << none;
    // The text is assigned, not typed, so it does not pass the key filter. With precision 0 it is
    // also left alone on exit.
    QTest::newRow("float, no precision") << +ttFloat << 0 << "abc" << "" << +kTab << "abc"
                                         << false << plain;
    // A precision other than 0 makes the exit reformat the number: 2.5 is shown as 3.
    QTest::newRow("float, precision") << +ttFloat << 4 << "" << "2.5" << +kTab << "3" << false
                                      << plain;
    QTest::newRow("string") << +ttString << 0 << "" << "a@b" << +kEnter << "a@b" << false
                            << plain;
  }

  void leavesFocus() {
    QFETCH(int, type);
    QFETCH(int, precision);
    QFETCH(QString, assigned);
    QFETCH(QString, typed);
    QFETCH(int, exit);
    QFETCH(QString, shown);
    QFETCH(bool, keepsFocus);
    QFETCH(int, tabExitShift);

    // Declared first, so it is in place before the control is created and is destroyed after it.
    ExampleLocale locale;
    auto* edit = new TEditOrvet;
    TestForm form(edit);
    edit->SetEditType(static_cast<TEditType>(type));
    edit->SetFloatPrecision(precision);
    edit->SetText(assigned);
    TabExits exits;
    Watch(edit, exits);
    QVERIFY(form.ShowWithFocus());

    QTest::keyClicks(edit, typed);
    switch (exit) {
      case kTab: QTest::keyClick(edit, Qt::Key_Tab); break;
      case kShiftTab: QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier); break;
      case kEnter: QTest::keyClick(edit, Qt::Key_Return); break;
      // The focus is moved with a mouse reason and no key, so OnTabExit has to stay silent.
      case kOther: form.defaultButton->setFocus(Qt::MouseFocusReason); break;
    }

    QCOMPARE(edit->text(), shown);
    QCOMPARE(edit->hasFocus(), keepsFocus);
    // Keeping the focus and showing one error box go together: a refused value gives exactly one
    // box, an accepted one none.
    QCOMPARE(locale.errorBoxes.size(), keepsFocus ? 1 : 0);
    if (tabExitShift < 0) {
      QVERIFY(exits.senders.isEmpty());
    } else {
      QCOMPARE(exits.senders, QList<QObject*>{edit});
      // value(0) gives a default instead of asserting on an empty list.
      QCOMPARE(int(exits.shifts.value(0)), tabExitShift);
    }
    // Tab and Shift+Tab go on in the tab order.
    if (!keepsFocus && exit != kOther)
      QCOMPARE(QApplication::focusWidget(),
               exit == kShiftTab ? static_cast<QWidget*>(form.defaultButton) : form.other);
  }

  // The toolkit's own error box: modal, with the text, and the focus back in
  // the control once the form is active again.
  void defaultErrorBox() {
    ExampleLocale locale;
    // Has to come after the locale is created, so that the toolkit's box is the one in force when
    // Tab is pressed.
    Hooks().errorBox = ToolkitHooks().errorBox;
    auto* edit = new TEditOrvet;
    TestForm form(edit);
    edit->SetEditType(ttDate);
    QVERIFY(form.ShowWithFocus());
    QTest::keyClicks(edit, "12345");

    QString shown;
    QTimer closer;
    // The modal box runs its own event loop inside the keyClick below, so only a timer can reach
    // it. The timer polls every 10 ms, notes the text and closes the box; without it the test
    // would hang.
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        box->accept();
      }
    });
    closer.start(10);
    QTest::keyClick(edit, Qt::Key_Tab);
    closer.stop();

    // Still empty if no box came up, so this also proves that one was shown. The spaces at both
    // ends are part of the text.
    QCOMPARE(shown, QString(" Chybný formát dat "));
    // This platform leaves no window active after a modal box; a window
    // manager would activate the form again.
    form.activateWindow();
    // Activation arrives through the event loop, so the focus can be checked only after this wait.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QVERIFY(edit->hasFocus());
    QCOMPARE(edit->text(), QString());
  }

  void typedKeys_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("convertDecimal");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("beeps");

    // The letter and the space are refused with one beep each. Signs are accepted even after the
    // digits.
    QTest::newRow("integer") << +ttInteger << false << "1a2 -+" << "12-+" << 2;
    // Both marks come out as a comma, and a second mark in the same number is not refused.
    QTest::newRow("float marks") << +ttFloat << false << "1.5,2" << "1,5,2" << 0;
    QTest::newRow("float, convert") << +ttFloat << true << "1,5" << "1,5" << 0;
    // The point becomes a comma and the colon stays, while the slash and the x are refused, which
    // makes two beeps.
    QTest::newRow("date separators") << +ttDate << false << "5.3:4/x" << "5,3:4" << 2;
    // Backspace passes the filter: 12 loses its 2, then 3 is added, giving 13 without a beep.
    QTest::newRow("backspace") << +ttTime << false << "12\b3" << "13" << 0;
    QTest::newRow("string") << +ttString << false << "a b.," << "a b.," << 0;
  }

  void typedKeys() {
    QFETCH(int, type);
    QFETCH(bool, convertDecimal);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, beeps);

    ExampleLocale locale;
    TEditOrvet edit;
    edit.SetEditType(static_cast<TEditType>(type));
    edit.SetConvertDecimalSymbol(convertDecimal);
    QTest::keyClicks(&edit, typed);
    QCOMPARE(edit.text(), shown);
    QCOMPARE(locale.beeps, beeps);
  }

  // Enter not taken as Tab reaches the form's default button and stops.
  void enterWithoutTab() {
    ExampleLocale locale;
    auto* edit = new TEditOrvet;
    TestForm form(edit);
    // Has to be set before the key is sent; with Enter taken as Tab the focus would leave instead.
    edit->SetEnterIsTab(false);
    TabExits exits;
    Watch(edit, exits);
    QVERIFY(form.ShowWithFocus());
    QSignalSpy returns(edit, &QLineEdit::returnPressed);

    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(form.defaultClicks, 1);
    // The edit still emits its own returnPressed once, besides the click on the default button.
    QCOMPARE(returns.count(), 1);
    QVERIFY(edit->hasFocus());

    form.other->setFocus(Qt::MouseFocusReason);
    // The earlier Return must not be remembered as a Tab exit when the mouse later moves the
    // focus.
    QVERIFY(exits.senders.isEmpty());
  }

  void escape_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("beeps");
    QTest::newRow("typed") << +ttInteger << 1;
    QTest::newRow("string") << +ttString << 0;
  }

  // Esc is offered to the form once; a typed control drops it with a beep.
  void escape() {
    QFETCH(int, type);
    QFETCH(int, beeps);

    ExampleLocale locale;
    auto* edit = new TEditOrvet;
    TestForm form(edit);
    edit->SetEditType(static_cast<TEditType>(type));
    edit->SetText("12");
    QVERIFY(form.ShowWithFocus());

    QTest::keyClick(edit, Qt::Key_Escape);
    QCOMPARE(form.rejects, 1);
    QCOMPARE(locale.beeps, beeps);
    // Esc does not clear or restore the text in either type.
    QCOMPARE(edit->text(), QString("12"));
  }

  // Focus gained by any means selects the whole text.
  void selectsAllOnFocus() {
    auto* edit = new TEditOrvet;
    TestForm form(edit);
    edit->SetText("12");
    QVERIFY(form.ShowWithFocus());
    form.other->setFocus(Qt::MouseFocusReason);
    // Shows that the selection went with the focus, so the next check cannot pass on one left
    // over.
    QVERIFY(!edit->hasSelectedText());
    edit->setFocus(Qt::MouseFocusReason);
    QCOMPARE(edit->selectedText(), QString("12"));
  }

  void space_data() {
    QTest::addColumn<bool>("assigned");
    QTest::addColumn<QString>("shown");
    QTest::newRow("OnClickSpace") << true << "ab";
    // Without a handler the space is an ordinary character and stays in the text.
    QTest::newRow("no event") << false << "a b";
  }

  void space() {
    QFETCH(bool, assigned);
    QFETCH(QString, shown);

    TEditOrvet edit;
    QList<QObject*> clicks;
    if (assigned) edit.OnClickSpace = [&clicks](QObject* sender) { clicks << sender; };
    QTest::keyClicks(&edit, "a b");
    QCOMPARE(edit.text(), shown);
    QCOMPARE(clicks, assigned ? QList<QObject*>{&edit} : QList<QObject*>{});
  }

  void buttonWidth_data() {
    QTest::addColumn<int>("assigned");
    QTest::addColumn<int>("stored");
    QTest::newRow("raised to 15") << 5 << 15;
    QTest::newRow("kept") << 40 << 40;
    // The control's own width is the upper limit, so 500 is stored as 121.
    QTest::newRow("lowered to the width") << 500 << 121;
  }

  void buttonWidth() {
    QFETCH(int, assigned);
    QFETCH(int, stored);

    TEditOrvet edit;
    // Comes before SetButtonWidth, because the upper limit is taken from the current width.
    edit.setGeometry(0, 0, 121, 21);
    QCOMPARE(edit.ButtonWidth(), 15);
    edit.SetButtonWidth(assigned);
    QCOMPARE(edit.ButtonWidth(), stored);
  }

  void buttonLayout_data() {
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("frame");
    QTest::addColumn<bool>("newStyle");
    QTest::addColumn<QRect>("button");  // in the widget
    QTest::addColumn<QRect>("text");    // in client coordinates

    // 121 x 21 with a button 20 wide; inside the border of a framed control.
    QTest::newRow("hidden") << false << true << true << QRect(119, 2, 0, 17)
                            << QRect(0, 0, 117, 21);
    // The frame takes 2 pixels on each side, so the button's right end is at 119 and it starts at
    // 119 - 20 = 99. The text keeps 121 - 4 - 20 = 97.
    QTest::newRow("bordered") << true << true << true << QRect(99, 2, 20, 17)
                              << QRect(0, 0, 97, 21);
    QTest::newRow("borderless") << true << false << true << QRect(99, 0, 20, 20)
                                << QRect(0, 0, 97, 21);
    // The old look starts the button 3 pixels further right and gives it the full height of 21;
    // the text rectangle does not change.
    QTest::newRow("old look") << true << true << false << QRect(102, 1, 20, 21)
                              << QRect(0, 0, 97, 21);
  }

  void buttonLayout() {
    QFETCH(bool, visible);
    QFETCH(bool, frame);
    QFETCH(bool, newStyle);
    QFETCH(QRect, button);
    QFETCH(QRect, text);

    TEditOrvet edit;
    edit.setFrame(frame);
    edit.SetNewStyleLook(newStyle);
    edit.setGeometry(0, 0, 121, 21);
    edit.show();
    edit.SetButtonWidth(20);
    edit.SetButtonVisible(visible);
    const auto* tool = edit.findChild<QToolButton*>();
    QVERIFY(tool);
    QCOMPARE(tool->geometry(), button);
    QCOMPARE(edit.TextRect(), text);
    QCOMPARE(edit.ButtonVisible(), visible);
    // The text ends where the text rectangle ends, not under the button.
    QVERIFY(edit.textMargins().right() >= (visible ? 20 : 0));
  }

  void buttonClick() {
    TEditOrvet edit;
    QList<QObject*> clicks;
    edit.OnClickButton = [&clicks](QObject* sender) { clicks << sender; };
    edit.SetButtonVisible(true);
    edit.findChild<QToolButton*>()->click();
    // The sender is the edit itself, not the inner tool button that was clicked.
    QCOMPARE(clicks, QList<QObject*>{&edit});
    // No glyph was assigned, so the control has to bring a default one.
    QVERIFY(!edit.Glyph().isNull());
    QCOMPARE(edit.NumGlyphs(), 1);
  }

  void paintsAligned_data() {
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<int>("side");  // -1 left, 0 centre, 1 right

    // Alignment is applied only while the control is not focused; with the focus, right-aligned
    // text is drawn at the left.
    QTest::newRow("right, focused") << +taRight << true << -1;
    QTest::newRow("right, not focused") << +taRight << false << 1;
    QTest::newRow("centre, not focused") << +taCenter << false << 0;
    QTest::newRow("left, not focused") << +taLeft << false << -1;
  }

  void paintsAligned() {
    QFETCH(int, alignment);
    QFETCH(bool, focused);
    QFETCH(int, side);

    auto* edit = new TEditOrvet;
    TestForm form(edit);
    edit->SetText("12");
    edit->SetAlignment(static_cast<TAlignment>(alignment));
    QVERIFY(form.ShowWithFocus());
    if (focused) {
      // Gaining the focus selected the whole text, and the highlight could be measured as dark
      // pixels.
      edit->deselect();
      edit->setCursorPosition(0);
    } else {
      form.other->setFocus(Qt::MouseFocusReason);
    }
    QCOMPARE(edit->hasFocus(), focused);

    const auto [first, last] = DarkColumns(edit);
    // Needed before the position checks: with nothing drawn both values are -1, which would pass
    // as left-aligned.
    QVERIFY(first >= 0);
    const int width = edit->width();
    // A wide dark span would mean that something besides the two digits was measured.
    QVERIFY2(last - first < width / 4, "only the short text is dark");
    // For a width of 120, left means ending before 40, right means starting after 80 and reaching
    // at least 112, and centre means a middle within 3 pixels of 60.
    switch (side) {
      case -1: QVERIFY(last < width / 3); break;
      case 1: QVERIFY(first > width * 2 / 3 && last >= width - 8); break;
      default: QVERIFY(qAbs((first + last) / 2 - width / 2) <= 3); break;
    }
  }
};

ZELVAN_REGISTER_TEST(EditOrvetTest);

}  // namespace
}  // namespace zelvan::test

#include "edit_orvet_test.moc"
