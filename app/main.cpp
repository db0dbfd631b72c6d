// zelvan-updater: the window, or with --cli the same upgrade headless.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/headless.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "data/tdata.h"
#include "ff/client/tcp_transport.h"
#include "ff/version/version.h"
#include "migration/driver.h"
#include "migration/rehearsal.h"

namespace {

struct HeadlessOptions {
  std::optional<std::string> server, alias;
  bool plan = false, rehearse = false, noBackup = false;
};

int RunHeadless(const HeadlessOptions& options) {
  zelvan::TData data([](const std::string& text) { std::cerr << text << '\n'; });
  zelvan::HeadlessView view(stdout, stderr, isatty(STDERR_FILENO) != 0);
  // The values the window would show after its activation.
  const std::string serverName = options.server.value_or(data.ffCommsEngine1.ServerName());
  const std::string aliasName = options.alias.value_or("0001");
  if (options.plan) {
    const zelvan::Plan plan = zelvan::PlanPress(data, serverName, aliasName);
    std::fputs(zelvan::PlanText(plan).c_str(), stdout);
    if (!plan.cause.empty()) std::cerr << plan.cause << '\n';
    return zelvan::ExitStatus(plan.outcome);
  }
  zelvan::RunOutcome outcome;
  if (options.rehearse) {
    outcome = zelvan::Rehearse(data, view, serverName, aliasName);
  } else {
    std::string backup;
    zelvan::PressOptions press;
    press.backup = !options.noBackup;
    press.backupFile = &backup;
    outcome = zelvan::RunUpgrade(data, view, serverName, aliasName, zelvan::StepCatalogue(), press);
    if (!backup.empty()) std::cerr << "backup: " << backup << '\n';
  }
  if (outcome == zelvan::RunOutcome::NotInChain)
    std::cerr << "the stored release is not a release of the chain 4.00 to 4.45; nothing done\n";
  return zelvan::ExitStatus(outcome);
}

int RunWindow(int argc, char** argv) {
  QApplication application(argc, argv);
  zelvan::TData data([](const std::string& text) {
    zelvan::ShowMessage(nullptr, QString::fromStdString(text));
  });
  zelvan::TForm1 form(data);
  QApplication::setApplicationName("Update Zelvan ");
  form.show();
  form.activateWindow();
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Zelvan Updater 1.14: carries a Zelvan database from any 4.0x release to 4.45."};
  bool headless = false;
  HeadlessOptions options;
  std::optional<std::string>& server = options.server;
  std::optional<std::string>& alias = options.alias;
  cli.add_flag("--cli", headless,
               "run the upgrade without a window: log on stdout, progress and errors on stderr; "
               "exit 0 when the database is at 4.45, 1 when a step withheld its stamp, 2 on an error, "
      "3 when the stored release is not in the chain");
  cli.add_option("--server", server, "server name NAME@HOST[:PORT] (default: from Vezedovo.ini)");
  cli.add_option("--alias", alias, "database alias (default: 0001)");
  cli.add_flag("--plan", options.plan,
               "print the steps a press would run and what each changes, found by rehearsing "
               "it on a snapshot; changes nothing");
  cli.add_flag("--rehearse", options.rehearse,
               "run the whole press on a snapshot of the database and print its log and exit "
               "status; the database is untouched");
  cli.add_flag("--no-backup", options.noBackup,
               "skip the backup a press takes before its first change");
  int timeout = 30;
  cli.add_option("--timeout", timeout,
                 "seconds a server call may take before the run ends with an error (TCP/IP)")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
  cli.set_version_flag("--version", ff::VersionText("zelvan-updater"));  // before any display
  cli.allow_extras();  // Qt's own arguments
  CLI11_PARSE(cli, argc, argv);
  if ((server || alias || options.plan || options.rehearse || options.noBackup) && !headless) {
    std::cerr << "--server, --alias, --plan, --rehearse and --no-backup need --cli\n";
    return 2;
  }
  ff::SetCallTimeout(std::chrono::seconds(timeout));
  if (headless) return RunHeadless(options);
  return RunWindow(argc, argv);
}
