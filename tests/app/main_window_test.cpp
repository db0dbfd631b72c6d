#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include "app/log_box.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "controls/combo_box_orvet.h"
#include "controls/edit_orvet.h"
#include "tests/migration/normal_log.h"
#include "tests/support/upgrade_env.h"

using zelvan::TForm1;
using zelvan::testing::EnvOptions;
using zelvan::testing::UpgradeEnv;

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QStringList boxes_;

  static QStringList ComboItems(QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }

  // Boxes are real modal windows: each takes the focus and is closed, and the
  // focus goes back to the window that showed it, as a window manager does.
  // Boxes repeating without end stop after a few, so the test fails, not hangs.
  void ShowRealBoxes() {
    zelvan::SetMessageBoxHandler([this](QWidget* parent, const QString& text) {
      boxes_ << text;
      if (boxes_.size() > 3) return;
      QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok, parent);
      QTimer::singleShot(0, &box, [&box] {
        box.activateWindow();
        (void)QTest::qWaitFor(
            [&box] { return QGuiApplication::focusWindow() == box.windowHandle(); });
        box.accept();
      });
      box.exec();
      if (parent) parent->window()->activateWindow();
    });
  }

  // The application gives the activation to another program and gets it
  // back: no window of it is active, then the main window is again (set
  // directly, as the window system would).
  static void LeaveAndReturn(QWidget& form) {
    QApplication::setActiveWindow(nullptr);
    QVERIFY(!form.isActiveWindow());
    QApplication::setActiveWindow(&form);
    QVERIFY(form.isActiveWindow());
  }

  struct Store {
    const char* code;
    const char* name;
    bool local;
  };

  static void CreateOrganisation(UpgradeEnv& env, std::initializer_list<Store> stores) {
    env.CreateTable("ORG0000", {{"ORG_KOD", ff::FieldType::String, 4},
                                {"ORG_NAC", ff::FieldType::String, 30},
                                {"ORG_LOK", ff::FieldType::Boolean}});
    for (const Store& s : stores)
      env.Insert("ORG0000", {{"ORG_KOD", std::string(s.code)},
                             {"ORG_NAC", std::string(s.name)},
                             {"ORG_LOK", s.local}});
  }

 private slots:
  void init() {
    boxes_.clear();
    zelvan::SetMessageBoxHandler([this](QWidget*, const QString& text) { boxes_ << text; });
  }

  void layoutAsDesigned() {
    UpgradeEnv env(EnvOptions{.createDatabase = false});
    TForm1 form(env.data());
    QCOMPARE(form.windowTitle(), QString("Zelvan Updater 1.14"));
    QCOMPARE(form.size(), QSize(201, 298));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags() & Qt::WindowSystemMenuHint);

    struct Expected {
      QWidget* widget;
      QRect geometry;
    };
    const Expected expected[] = {
        {form.EditOrvet1, {64, 16, 121, 21}},   {form.ComboBoxOrvet1, {64, 48, 121, 21}},
        {form.Gauge1, {8, 88, 177, 25}},        {form.Button8, {8, 120, 177, 25}},
        {form.Memo1, {8, 152, 177, 129}},
    };
    for (const Expected& e : expected) QCOMPARE(e.widget->geometry(), e.geometry);
    // The caption labels stand where designed and show their whole text,
    // left of the entry controls.
    for (QLabel* label : {form.RxLabel1, form.RxLabel2}) {
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
      QVERIFY(label->geometry().right() < 64);
    }
    QCOMPARE(form.RxLabel1->pos(), QPoint(8, 24));
    QCOMPARE(form.RxLabel2->pos(), QPoint(8, 56));

    QCOMPARE(form.RxLabel1->text(), QString("Server"));
    QCOMPARE(form.RxLabel2->text(), QString("Alias"));
    QCOMPARE(form.Button8->text(), QString("4.0X na 4.45"));
    QCOMPARE(form.ComboBoxOrvet1->currentText(), QString("0001"));
    QCOMPARE(form.ComboBoxOrvet1->count(), 0);
    QCOMPARE(form.Gauge1->value(), 0);
    QVERIFY(form.Memo1->isReadOnly());
    QCOMPARE(form.Memo1->Lines(), QStringList{QString()});

    // The tab order among the focusable controls, from the server name on.
    const QList<QWidget*> controls{form.EditOrvet1, form.Button8, form.Memo1,
                                   form.ComboBoxOrvet1};
    QList<QWidget*> order;
    QWidget* w = form.EditOrvet1;
    do {
      if (controls.contains(w) && !order.contains(w)) order << w;
      w = w->nextInFocusChain();
    } while (w != form.EditOrvet1);
    QCOMPARE(order, controls);
  }

  void activationListsLocalStoresEachTime() {
    UpgradeEnv env;
    TForm1 form(env.data());
    form.FormActivate();
    form.FormActivate();
    QVERIFY(boxes_.isEmpty());

    // Expected from the organisation table itself.
    QStringList lines{QString()}, codes;
    const ff::DataDictionary org = env.Dictionary("Org0000");
    const int lok = org.FieldIndex("ORG_LOK"), kod = org.FieldIndex("ORG_KOD"),
              nac = org.FieldIndex("ORG_NAC");
    QStringList once, onceCodes;
    bool skipped = false;
    for (const ff::Row& row : env.Rows("Org0000")) {
      if (!std::get<bool>(row.values[lok])) {
        skipped = true;
        continue;
      }
      const QString code = QString::fromStdString(std::get<std::string>(row.values[kod]));
      once << "Nalezen sklad " + code + " - " +
                  QString::fromStdString(std::get<std::string>(row.values[nac]));
      onceCodes << code;
    }
    QVERIFY(skipped);  // the sample has a store that is not local
    QVERIFY(!once.isEmpty());
    lines << once << once;
    codes << onceCodes << onceCodes;
    QCOMPARE(form.Memo1->Lines(), lines);
    QCOMPARE(ComboItems(form.ComboBoxOrvet1), codes);
    QCOMPARE(form.ComboBoxOrvet1->currentText(), QString("0001"));
    QCOMPARE(form.EditOrvet1->text(), QString("ACC@127.0.0.1"));
  }

  // A box of the program (here the error box of a press) takes the focus and
  // is closed: the stores are listed once more. Leaving for another program
  // and coming back lists nothing.
  void activationRunsAgainOnlyAfterAnotherWindowOfTheProgram() {
    UpgradeEnv env;
    ShowRealBoxes();
    TForm1 form(env.data());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QStringList once = form.Memo1->Lines().mid(1);
    const QStringList codes = ComboItems(form.ComboBoxOrvet1);
    QVERIFY(!once.isEmpty());

    LeaveAndReturn(form);
    QCOMPARE(form.Memo1->Lines(), QStringList{QString()} + once);

    form.ComboBoxOrvet1->setEditText("9999");
    QTest::mouseClick(form.Button8, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(boxes_, QStringList{"Špatně nastavený server nebo alias"});
    QCOMPARE(form.Memo1->Lines(), QStringList{QString()} + once + once);
    QCOMPARE(ComboItems(form.ComboBoxOrvet1), codes + codes);
    QCOMPARE(form.ComboBoxOrvet1->currentText(), QString("9999"));

    LeaveAndReturn(form);
    QCOMPARE(form.Memo1->Lines(), QStringList{QString()} + once + once);
  }

  // Store 0001 is not local, so 0002 is the first code listed; the box keeps
  // "0001" and the press upgrades alias 0001.
  void activationKeepsTheAliasText() {
    UpgradeEnv env(EnvOptions{.createDatabase = false});
    env.CreateEmptyDatabase();
    env.CreateOwnerTable("4.45");
    CreateOrganisation(env, {{"0001", "Centrala", false},
                             {"0002", "Pobocka", true},
                             {"0003", "Sklad", true}});
    TForm1 form(env.data());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(ComboItems(form.ComboBoxOrvet1), (QStringList{"0002", "0003"}));
    QCOMPARE(form.ComboBoxOrvet1->currentText(), QString("0001"));
    QTest::mouseClick(form.Button8, Qt::LeftButton);
    QCOMPARE(form.Memo1->Lines(), QStringList{"Aktualní verze je 4.45"});
    QVERIFY(boxes_.isEmpty());
  }

  void anEmptyOrganisationAddsNothing() {
    UpgradeEnv env(EnvOptions{.createDatabase = false});
    env.CreateEmptyDatabase();
    CreateOrganisation(env, {});
    TForm1 form(env.data());
    form.FormActivate();
    QCOMPARE(form.Memo1->Lines(), QStringList{QString()});
    QCOMPARE(form.ComboBoxOrvet1->count(), 0);
    QVERIFY(boxes_.isEmpty());
  }

  // The error box is shown once: its closing does not run the handler again.
  void anActivationErrorShowsItsOwnTextOnce() {
    UpgradeEnv env(EnvOptions{.createDatabase = false});  // alias file missing
    ShowRealBoxes();
    TForm1 form(env.data());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(boxes_.size(), 1);
    QVERIFY(!boxes_[0].isEmpty());
    QVERIFY(boxes_[0] != "Špatně nastavený server nebo alias");
  }

  // The toolkit's own box, with no handler in between: the error icon of
  // an error nobody caught, and the error's own text.
  void anActivationErrorBoxCarriesTheErrorIcon() {
    UpgradeEnv env(EnvOptions{.createDatabase = false});  // alias file missing
    zelvan::SetMessageBoxHandler({});
    QList<QPair<QMessageBox::Icon, QString>> shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&shown] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown.append({box->icon(), box->text()});
        box->accept();
      }
    });
    poll.start(10);
    TForm1 form(env.data());
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }));
    QTest::qWait(200);  // a second box would be seen (and closed) meanwhile
    poll.stop();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].first, QMessageBox::Critical);
    QVERIFY(!shown[0].second.isEmpty());
    QVERIFY(shown[0].second != "Špatně nastavený server nebo alias");
  }

  void thePressRunsTheUpgradeIntoTheLog() {
    UpgradeEnv env(EnvOptions{.createDatabase = false});
    env.CreateEmptyDatabase();
    env.CreateOwnerTable("4.45");
    TForm1 form(env.data());
    QTest::mouseClick(form.Button8, Qt::LeftButton);
    QCOMPARE(form.Memo1->Lines(), QStringList{"Aktualní verze je 4.45"});
    form.ComboBoxOrvet1->setEditText("9999");
    QTest::mouseClick(form.Button8, Qt::LeftButton);
    QCOMPARE(boxes_, QStringList{"Špatně nastavený server nebo alias"});
    QCOMPARE(form.Memo1->Lines(), QStringList{"Aktualní verze je 4.45"});
  }

  void onePressCarriesTheSampleTo445() {
    UpgradeEnv env;
    TForm1 form(env.data());
    // A second press while the run pumps events is ignored.
    QTimer::singleShot(0, &form, [&form] { QTest::mouseClick(form.Button8, Qt::LeftButton); });
    QTest::mouseClick(form.Button8, Qt::LeftButton);
    QStringList expected;
    for (const std::string& line : zelvan::testing::NormalPressLog("4.00", "4.00", "4.45"))
      expected << QString::fromStdString(line);
    QCOMPARE(form.Memo1->Lines(), expected);
    QCOMPARE(QString::fromStdString(env.Release()), QString("4.45"));
    QCOMPARE(form.Gauge1->value(), 100);
    QVERIFY(boxes_.isEmpty());
  }

  void closingDuringARunFinishesTheStepThenCloses() {
    UpgradeEnv env;
    TForm1 form(env.data());
    form.show();
    // Fires at the first pump, inside the first server task of step 4.00.
    QTimer::singleShot(0, &form, [&form] { form.close(); });
    QTest::mouseClick(form.Button8, Qt::LeftButton);
    QCOMPARE(form.LastOutcome(), zelvan::RunOutcome::Stopped);
    QCOMPARE(QString::fromStdString(env.Release()), QString("4.01"));
    QCOMPARE(form.Memo1->Lines().last(), QString("Přechod na 4.01 dokončen uspěšně."));
    QVERIFY(!form.isVisible());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
