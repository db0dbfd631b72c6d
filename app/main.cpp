// zelvan-updater: the window, or with --cli the same upgrade headless.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <cstdio>
#include <iostream>
#include <optional>

#include "app/headless_run.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "data/ini_check.h"
#include "data/tdata.h"
#include "ff/client/tcp_transport.h"
#include "ff/version/version.h"

namespace {

// A usage error: its cause and the usage on stderr, exit status 2.
int UsageError(const CLI::App& cli, const std::string& cause) {
  std::cerr << "zelvan-updater: " << cause << "\n\n" << cli.help();
  return 2;
}

int RunWindow(int argc, char** argv) {
  QApplication application(argc, argv);
  zelvan::TData data([](const std::string& text) {
    zelvan::ShowMessage(nullptr, QString::fromStdString(text));
  });
  // The window keeps its own behaviour; what the file holds that it does
  // not read is said on stderr only.
  if (const std::string warning = zelvan::VezedovoIniWarning(data); !warning.empty())
    std::cerr << "zelvan-updater: " << warning << '\n';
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
  zelvan::HeadlessOptions options;
  cli.add_flag("--cli", headless,
               "run the upgrade without a window: log on stdout, progress and errors on stderr; "
               "exit 0 when the database is at 4.45, 1 when a step withheld its stamp, 2 on an "
               "error or a usage error, 3 when the stored release is not in the chain, 130/143 "
               "when SIGINT/SIGTERM ended it (the open step rolled back)");
  cli.add_option("--server", options.server, "server name NAME@HOST[:PORT] (default: from Vezedovo.ini)");
  cli.add_option("--alias", options.alias, "database alias (default: AliasName of Vezedovo.ini)");
  cli.add_option("--protocol", options.protocol,
                 "tcpip or local (single-user): the protocol for this run (default: Protocol of "
                 "Vezedovo.ini, where only TCPIP selects TCP/IP); a --server with a host needs "
                 "tcpip")
      ->transform(CLI::IsMember({"tcpip", "local"}, CLI::ignore_case));
  cli.add_flag("--plan", options.plan,
               "print the steps a press would run and what each changes, found by rehearsing "
               "it on a snapshot; changes nothing");
  cli.add_flag("--rehearse", options.rehearse,
               "run the whole press on a snapshot of the database and print its log and exit "
               "status; the database is untouched");
  cli.add_flag("--no-backup", options.noBackup,
               "skip the backup a press takes before its first change");
  cli.add_flag("--json", options.json,
               "print one JSON object at the end instead of the log lines: releases before "
               "and after, steps run, withheld, duration, backup, exit status, the log and, "
               "after SIGINT or SIGTERM, the step rolled back and the release held (with "
               "--plan: the plan)");
  cli.add_option("--log-file", options.logFile, "append the log lines, with their UTC time, to FILE");
  int timeout = 30;
  cli.add_option("--timeout", timeout,
                 "seconds a server call may take before the run ends with an error (TCP/IP)")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
  cli.set_version_flag("--version", ff::VersionText("zelvan-updater"));  // before any display
  cli.allow_extras();  // the toolkit's own arguments, in window mode only
  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& done) {
    return cli.exit(done);
  } catch (const CLI::ParseError& error) {
    return UsageError(cli, error.what());
  }
  if (headless && !cli.remaining().empty())
    return UsageError(cli, "unknown option or argument: " + cli.remaining().front());
  if (!headless && (options.server || options.alias || options.protocol || options.plan ||
                    options.rehearse || options.noBackup || options.json ||
                    !options.logFile.empty()))
    return UsageError(cli, "--server, --alias, --protocol, --plan, --rehearse, --no-backup, "
                           "--json and --log-file need --cli");
  ff::SetCallTimeout(std::chrono::seconds(timeout));
  if (headless) return zelvan::RunHeadless(options);
  return RunWindow(argc, argv);
}
