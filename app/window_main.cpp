// zelvan-updater-window: the updater's window. zelvan-updater starts it in
// its own place with its own, already checked, command line.
#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "data/ini_check.h"
#include "data/tdata.h"
#include "ff/util/usage_line.h"

namespace {

// The toolkit ends the program when it cannot open its platform (a display
// that does not answer). While it starts, its messages are held: the first
// names the cause, said in one line with exit status 2 instead of an abort.
struct HeldMessage {
  QtMsgType type;
  QString text;
};
std::vector<HeldMessage> heldMessages;

void HoldStartMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtFatalMsg) {
    heldMessages.push_back({type, text});
    return;
  }
  const QString cause = heldMessages.empty() ? text : heldMessages.front().text;
  std::cerr << ff::UsageLine(zelvan::kUpdaterProgram,
                             "the window cannot open (" + cause.simplified().toStdString() +
                                 "); " + zelvan::kWithoutWindow);
  std::_Exit(2);
}

int RunWindow(int argc, char** argv, const zelvan::HeadlessOptions& options) {
  const QtMessageHandler toolkitHandler = qInstallMessageHandler(HoldStartMessages);
  QApplication application(argc, argv);
  qInstallMessageHandler(toolkitHandler);
  for (const HeldMessage& held : heldMessages) {
    switch (held.type) {
      case QtDebugMsg: qDebug("%s", qUtf8Printable(held.text)); break;
      case QtInfoMsg: qInfo("%s", qUtf8Printable(held.text)); break;
      default: qWarning("%s", qUtf8Printable(held.text)); break;
    }
  }
  zelvan::TData data([](const std::string& text) {
    zelvan::ShowMessage(nullptr, QString::fromStdString(text));
  }, {}, {.callTimeout = std::chrono::seconds(options.timeout)});
  // The window keeps its own behaviour; what the file holds that it does
  // not read is said on stderr only.
  if (const std::string warning = zelvan::VezedovoIniWarning(data); !warning.empty())
    std::cerr << "zelvan-updater: " << warning << '\n';
  zelvan::TForm1 form(data);
  form.SetHoldWait(std::chrono::seconds(options.wait));
  QApplication::setApplicationName("Update Zelvan ");
  form.show();
  form.activateWindow();
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const auto read = zelvan::ReadUpdaterCommand(argc, argv);
  if (const int* status = std::get_if<int>(&read)) return *status;
  const auto& command = std::get<zelvan::UpdaterCommand>(read);
  if (command.headless) return zelvan::UpdaterUsageError("the window program runs no --cli");
  return RunWindow(argc, argv, command.options);
}
