// The text setter of TEditOrvet: checks, formats, date and time completion.
#include <QTest>

#include "controls/edit_orvet.h"
#include "tests/controls/fixture.h"
#include "tests/controls/registry.h"

namespace zelvan::test {
namespace {

const QString kError = QStringLiteral(" Chybný formát dat ");

// Drives one edit per data row through its setters and compares the text left in it, the validity
// flag and the recorded error boxes. Qt Test runs a slot once for each row of the slot with the
// same name plus _data, so both names must change together.
class TextSetterTest : public QObject {
  Q_OBJECT

 private slots:
  // Values in a row must follow the order and types of the columns. The unary plus turns the
  // enumerator into the int that the first column expects.
  void assignsCheckedText_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("blank");
    QTest::addColumn<QString>("assigned");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("valid");

    // Dates, today 14.12.26.
    QTest::newRow("day alone") << +ttDate << 0 << 0 << "" << "5" << "5.12.26" << true;
    QTest::newRow("day and mark") << +ttDate << 0 << 0 << "" << "5." << "5.12.26" << true;
    QTest::newRow("day.month") << +ttDate << 0 << 0 << "" << "5.3" << "5.3.26" << true;
    QTest::newRow("day,month") << +ttDate << 0 << 0 << "" << "5,3" << "5.3.26" << true;
    QTest::newRow("day.month.") << +ttDate << 0 << 0 << "" << "5.3." << "5.3.26" << true;
    QTest::newRow("dashes") << +ttDate << 0 << 0 << "" << "5-3-24" << "5.3.24" << true;
    // With nothing before the first mark the whole of today is taken: the 7 is dropped and does
    // not become a month.
    QTest::newRow("leading mark") << +ttDate << 0 << 0 << "" << ".7" << "14.12.26" << true;
    QTest::newRow("six digits") << +ttDate << 0 << 0 << "" << "050324" << "05.03.24" << true;
    // Five digits cannot be split into pairs as six can, so the text is refused and emptied.
    QTest::newRow("five digits") << +ttDate << 0 << 0 << "" << "12345" << "" << false;
    QTest::newRow("adjacent marks") << +ttDate << 0 << 0 << "" << "5..3" << "" << false;
    QTest::newRow("blanks around") << +ttDate << 0 << 0 << "" << "  5.3 " << "5.3.26" << true;
    // The eleventh character is cut before the check, leaving the valid 05.03.2024.
    QTest::newRow("cut to 10") << +ttDate << 0 << 0 << "" << "05.03.20241" << "05.03.2024" << true;
    // Completion comes before the calendar check: 31.2 gains the year, then fails as a date.
    // Unlike text that cannot be completed, it stays in the edit.
    QTest::newRow("completed, no date") << +ttDate << 0 << 0 << "" << "31.2" << "31.2.26" << false;
    QTest::newRow("letters") << +ttDate << 0 << 0 << "" << "5.x" << "" << false;
    // Text equal to the blank passes as valid although it is no date.
    QTest::newRow("blank date kept") << +ttDate << 0 << 0 << "  .  .  " << "  .  .  " << "  .  .  "
                                     << true;
    QTest::newRow("empty becomes blank")
        << +ttDate << 0 << 0 << "  .  .  " << "" << "  .  .  " << true;

    // Times, midnight 0:00:00.
    QTest::newRow("hour alone") << +ttTime << 0 << 0 << "" << "10" << "10:00:00" << true;
    QTest::newRow("hour and mark") << +ttTime << 0 << 0 << "" << "10:" << "10:00:00" << true;
    QTest::newRow("hour:minute") << +ttTime << 0 << 0 << "" << "10:30" << "10:30:00" << true;
    QTest::newRow("hour.minute") << +ttTime << 0 << 0 << "" << "10.30" << "10:30:00" << true;
    QTest::newRow("six digits") << +ttTime << 0 << 0 << "" << "103000" << "10:30:00" << true;
    // As with dates, a leading mark yields the whole default, here midnight, and the 5 is lost.
    QTest::newRow("leading mark") << +ttTime << 0 << 0 << "" << ":5" << "0:00:00" << true;
    QTest::newRow("adjacent marks") << +ttTime << 0 << 0 << "" << "10::30" << "" << false;
    QTest::newRow("cut to 8") << +ttTime << 0 << 0 << "" << "10:30:001" << "10:30:00" << true;
    // Completed to 25:00:00 first and refused afterwards, so the completed text remains.
    QTest::newRow("no time of day") << +ttTime << 0 << 0 << "" << "25" << "25:00:00" << false;
    QTest::newRow("empty becomes blank") << +ttTime << 0 << 0 << "" << "" << "" << true;

    // Numbers.
    QTest::newRow("integer") << +ttInteger << 0 << 0 << "" << "-42" << "-42" << true;
    QTest::newRow("integer, decimal") << +ttInteger << 0 << 0 << "" << "1,5" << "1,5" << false;
    QTest::newRow("integer, empty") << +ttInteger << 0 << 0 << "" << "" << "" << true;
    // Precision 0 switches the float check off, so even letters pass.
    QTest::newRow("float, no precision") << +ttFloat << 0 << 2 << "" << "abc" << "abc" << true;
    QTest::newRow("float rounded") << +ttFloat << 5 << 2 << "" << "3,14159" << "3,14" << true;
    QTest::newRow("float padded") << +ttFloat << 5 << 3 << "" << "-2,5" << "-2,500" << true;
    // Precision counts significant digits and digits the places after the comma: 3,14159 becomes
    // 3,14 and is then padded to 3,1400.
    QTest::newRow("float precision") << +ttFloat << 3 << 4 << "" << "3,14159" << "3,1400" << true;
    QTest::newRow("float half up") << +ttFloat << 15 << 2 << "" << "2,345" << "2,35" << true;
    // One decimal place rounds 9,96 up through the units, which adds a digit in front.
    QTest::newRow("float carries") << +ttFloat << 15 << 1 << "" << "9,96" << "10,0" << true;
    // Five digits before the comma exceed a precision of 3, so the result turns to scientific form
    // with two places.
    QTest::newRow("float scientific") << +ttFloat << 3 << 2 << "" << "12345" << "1,23E+4" << true;
    // Only the decimal separator in force, the comma, is accepted; the refused text stays as
    // typed.
    QTest::newRow("float full stop") << +ttFloat << 5 << 2 << "" << "1.5" << "1.5" << false;
    QTest::newRow("string") << +ttString << 0 << 0 << "" << " 5..3 " << " 5..3 " << true;
  }

  void assignsCheckedText() {
    QFETCH(int, type);
    QFETCH(int, precision);
    QFETCH(int, digits);
    QFETCH(QString, blank);
    QFETCH(QString, assigned);
    QFETCH(QString, shown);
    QFETCH(bool, valid);

    // Declared before the edit, so the fixed formats and hooks are in place for the edit's whole
    // life.
    ExampleLocale locale;
    TEditOrvet edit;
    edit.SetEditType(static_cast<TEditType>(type));
    edit.SetFloatPrecision(precision);
    edit.SetFloatDigits(digits);
    edit.SetBlankDate(blank);
    // Comes last because the text is checked on assignment, under the type, precision and blank
    // set above.
    edit.SetText(assigned);

    QCOMPARE(edit.text(), shown);
    QCOMPARE(TEditOrvet::TextValid, valid);
    // An invalid row must raise exactly one box and a valid row none, which also covers the
    // setters called before the text.
    QCOMPARE(locale.errorBoxes, valid ? QStringList() : QStringList{kError});
  }

  // The text is checked against the formats in force: after IniPrepare's
  // four-digit year, today reads 14.12.2026.
  void completesFromShortDateFormat() {
    ExampleLocale locale;
    // Has to follow the fixture, whose constructor sets the two-digit year; its destructor puts
    // the saved format back.
    ff::Formats().shortDateFormat = "dd.mm.yyyy";
    TEditOrvet edit;
    edit.SetEditType(ttDate);
    edit.SetText("5");
    QCOMPARE(edit.text(), QString("5.12.2026"));
    QVERIFY(TEditOrvet::TextValid);
  }

  void blankTextSetters_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("shown");

    // Empty text turns into the old blank when assigned, so this row goes from "" to "--" and then
    // to "..".
    QTest::newRow("date, empty") << +ttDate << "" << "..";
    QTest::newRow("date, old blank") << +ttDate << "--" << "..";
    // A real date is not the old blank, so changing the blank leaves it alone.
    QTest::newRow("date, a date") << +ttDate << "5.3.26" << "5.3.26";
    QTest::newRow("time, empty") << +ttTime << "" << "..";
    QTest::newRow("string, empty") << +ttString << "" << "";
  }

  void blankTextSetters() {
    QFETCH(int, type);
    QFETCH(QString, before);
    QFETCH(QString, shown);

    ExampleLocale locale;
    TEditOrvet edit;
    edit.SetEditType(static_cast<TEditType>(type));
    // The old blanks must be set before the text, so that "--" counts as a blank and raises no
    // error box.
    edit.SetBlankDate("--");
    edit.SetBlankTime("--");
    edit.SetText(before);
    edit.SetBlankDate("..");
    edit.SetBlankTime("..");
    QCOMPARE(edit.text(), shown);
    QCOMPARE(edit.BlankDate(), QString(".."));
    QVERIFY(locale.errorBoxes.isEmpty());
  }
};

// Registers during static initialisation, before main walks the list of factories.
ZELVAN_REGISTER_TEST(TextSetterTest);

}  // namespace
}  // namespace zelvan::test

#include "text_setter_test.moc"
