#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QWindow>
#include <exception>
#include <iostream>

#include "app/log_box.h"
#include "app/message_box.h"
#include "controls/combo_box_orvet.h"
#include "controls/edit_orvet.h"
#include "data/stores.h"

namespace zelvan {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Adds `items` to the list of an editable combo box and leaves its text and
// current item as they were: the first item added to an empty list would
// otherwise become current and replace the text.
void AddItemsKeepingText(QComboBox* box, const QStringList& items) {
  const int index = box->currentIndex();
  const QString text = box->currentText();
  box->addItems(items);
  if (box->currentIndex() == index) return;
  box->setCurrentIndex(index);
  box->setEditText(text);
}

// Caption labels size themselves to their text (designed as 33 x 13 and
// 24 x 13 for a narrower font), so no caption is cut.
void PlaceLabel(QLabel* label, int left, int top) {
  label->move(left, top);
  label->adjustSize();
}

}  // namespace

TForm1::TForm1(TData& data, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      RxLabel1(new QLabel("Server", this)),
      EditOrvet1(new TEditOrvet(this)),
      RxLabel2(new QLabel("Alias", this)),
      ComboBoxOrvet1(new TComboBoxOrvet(this)),
      Gauge1(new QProgressBar(this)),
      Button8(new QPushButton("4.0X na 4.45", this)),
      Memo1(new LogBox(this)),
      data_(data) {
  setObjectName("Form1");
  setWindowTitle("Zelvan Updater 1.14");
  QFont font("Sans Serif");
  font.setPixelSize(11);
  setFont(font);
  setFixedSize(201, 298);
  move(197, 109);

  RxLabel1->setObjectName("RxLabel1");
  PlaceLabel(RxLabel1, 8, 24);

  EditOrvet1->setObjectName("EditOrvet1");
  EditOrvet1->setGeometry(64, 16, 121, 21);
  EditOrvet1->SetText(ff::CommsEngine::kDefaultServerName);

  RxLabel2->setObjectName("RxLabel2");
  PlaceLabel(RxLabel2, 8, 56);

  ComboBoxOrvet1->setObjectName("ComboBoxOrvet1");
  ComboBoxOrvet1->setGeometry(64, 48, 121, 21);
  ComboBoxOrvet1->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxOrvet1->setEditText("0001");

  Gauge1->setObjectName("Gauge1");
  Gauge1->setGeometry(8, 88, 177, 25);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Gauge1->setFormat("%p%");
  Gauge1->setAlignment(Qt::AlignCenter);

  Button8->setObjectName("Button8");
  Button8->setGeometry(8, 120, 177, 25);
  connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });

  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(8, 152, 177, 129);

  setTabOrder(EditOrvet1, Button8);
  setTabOrder(Button8, Memo1);
  setTabOrder(Memo1, ComboBoxOrvet1);
  Button8->setFocus();

  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
          [this](QWindow* window) { FocusWindowChanged(window); });
}

void TForm1::FocusWindowChanged(QWindow* window) {
  // No focus window: the application went to another program, which does not
  // count. Popups and tooltips are part of their window. Boxes the handler
  // shows itself do not count either, or their closing would run it again,
  // endlessly.
  if (!window || window == windowHandle() || activating_) return;
  if (window->type() == Qt::Popup || window->type() == Qt::ToolTip) return;
  otherWindowHadFocus_ = true;
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  // The handler runs at the first activation and when the window takes the
  // focus back from another window of this program; not when the program
  // comes back from another program, nor inside itself.
  if (activating_ || (activatedOnce_ && !otherWindowHadFocus_)) return;
  activatedOnce_ = true;
  otherWindowHadFocus_ = false;
  FormActivate();
}

void TForm1::FormActivate() {
  const QScopedValueRollback<bool> activating(activating_, true);
  // Errors end the handler and are shown with their own text, in the box of
  // an error nobody caught.
  try {
    EditOrvet1->SetText(Q(data_.ffCommsEngine1.ServerName()));
    const auto stores = ConnectAndListStores(data_);
    if (!stores) return;  // the missing-configuration box was shown
    QStringList codes;
    for (const StoreEntry& store : *stores) {
      Memo1->AddLine(Q(store.line), false);
      codes << Q(store.code);
    }
    AddItemsKeepingText(ComboBoxOrvet1, codes);
  } catch (const std::exception& error) {
    ShowErrorMessage(this, QString::fromStdString(error.what()));
  }
}

void TForm1::Button8Click() {
  if (running_) return;  // a press during a run is ignored
  running_ = true;
  // The press backs up the database before its first change, silently.
  PressOptions press;
  press.backup = true;
  press.holdWait = holdWait_;
  press.holdWaitNote = [](const std::string& line) {
    std::cerr << "zelvan-updater: " << line << '\n';
  };
  lastOutcome_ = RunUpgrade(data_, *this, EditOrvet1->text().toStdString(),
                            ComboBoxOrvet1->currentText().toStdString(), StepCatalogue(), press);
  running_ = false;
  if (closeRequested_) close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (running_) {
    // The running server task is waited for; no further step starts.
    closeRequested_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TForm1::LogLine(const std::string& text) { Memo1->AddLine(Q(text), true); }

void TForm1::ClearLog() { Memo1->ClearLines(); }

void TForm1::SetGaugeRange(int minimum, int maximum) { Gauge1->setRange(minimum, maximum); }

void TForm1::SetGaugePosition(int position) { Gauge1->setValue(position); }

void TForm1::ProcessMessages() { QCoreApplication::processEvents(); }

void TForm1::ShowError(const std::string& text, const std::string& cause) {
  ShowMessage(this, Q(text), Q(cause));
}

}  // namespace zelvan
