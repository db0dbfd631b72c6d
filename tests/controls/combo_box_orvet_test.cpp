// TComboBoxOrvet in a form: Enter as Tab, the Tab exit and Space.
#include <QLineEdit>
#include <QTest>

#include "controls/combo_box_orvet.h"
#include "tests/controls/fixture.h"
#include "tests/controls/registry.h"

namespace zelvan::test {
namespace {

// Each test puts a fresh combo box into a form, sends real key events and checks focus, text and
// events afterwards.
class ComboBoxOrvetTest : public QObject {
  Q_OBJECT

 private slots:
  void leavesFocus_data() {
    QTest::addColumn<bool>("enterIsTab");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("reported");

    QTest::newRow("Tab") << true << int(Qt::Key_Tab) << int(Qt::NoModifier) << true << true;
    // Qt reports Shift+Tab as Key_Backtab with Shift held, and OnTabExit has to pass that Shift
    // on.
    QTest::newRow("Shift+Tab") << true << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true
                               << true;
    QTest::newRow("Enter") << true << int(Qt::Key_Return) << int(Qt::NoModifier) << true << true;
    // With EnterIsTab off, Return leaves the focus where it is, so the mouse exit that follows
    // must not be reported either.
    QTest::newRow("Enter, not Tab") << false << int(Qt::Key_Return) << int(Qt::NoModifier) << false
                                    << false;
  }

  void leavesFocus() {
    QFETCH(bool, enterIsTab);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, moves);
    QFETCH(bool, reported);

    auto* combo = new TComboBoxOrvet;
    TestForm form(combo);
    combo->setEditText("0001");
    combo->SetEnterIsTab(enterIsTab);
    QList<Qt::KeyboardModifiers> exits;
    combo->OnTabExit = [&](QObject* sender, Qt::KeyboardModifiers shift) {
      // A mismatch returns from this lambda only, before the exit is recorded, so the count below
      // is short as well.
      QCOMPARE(sender, combo);
      exits << shift;
    };
    QVERIFY(form.ShowWithFocus());

    QTest::keyClick(combo, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(combo->hasFocus(), !moves);
    // A later exit by mouse reports nothing more.
    form.other->setFocus(Qt::MouseFocusReason);
    // Comparing the whole list also catches an exit reported twice.
    QCOMPARE(exits, reported ? QList<Qt::KeyboardModifiers>{Qt::KeyboardModifiers(modifiers)}
                             : QList<Qt::KeyboardModifiers>{});
    QCOMPARE(combo->currentText(), QString("0001"));
  }

  void space() {
    auto* combo = new TComboBoxOrvet;
    TestForm form(combo);
    int clicks = 0;
    combo->OnClickSpace = [&](QObject*) { ++clicks; };
    QVERIFY(form.ShowWithFocus());
    // Three keys are sent: the space raises OnClickSpace once and is not inserted, which leaves
    // "ab".
    QTest::keyClicks(combo, "a b");
    QCOMPARE(clicks, 1);
    QCOMPARE(combo->currentText(), QString("ab"));
  }
};

ZELVAN_REGISTER_TEST(ComboBoxOrvetTest);

}  // namespace
}  // namespace zelvan::test

#include "combo_box_orvet_test.moc"
