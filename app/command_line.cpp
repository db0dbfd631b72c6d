/*
 * Turns argv into an UpdaterCommand or, when reading it ends the run, an exit status.
 * DefineOptions binds each option to a field of the command, CLI11 fills those fields while
 * parsing, and ReadUpdaterCommand then applies the rules that depend on the mode. With --cli
 * nothing may be left over; without it the headless options checked here are refused, leftovers
 * must look like toolkit arguments, and a display must be found. Usage errors leave through
 * UpdaterUsageError, so they share one form and status 2.
 */
#include "app/command_line.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "ff/util/usage_line.h"
#include "ff/version/version.h"

namespace zelvan {
namespace {

// The window's arguments are the toolkit's own, each a single-dash option
// perhaps followed by its value: the first that is not.
std::optional<std::string> NotAWindowArgument(const std::vector<std::string>& remaining) {
  // An option allows one plain word after it, and that word uses the allowance up: in "-platform
  // xcb extra", "xcb" passes as the value and "extra" is returned. A plain word in first place is
  // returned at once.
  bool valueMayFollow = false;
  for (const std::string& arg : remaining) {
    if (arg.starts_with("--") || (!arg.starts_with("-") && !valueMayFollow)) return arg;
    valueMayFollow = arg.starts_with("-");
  }
  return std::nullopt;
}

// Whether the toolkit has somewhere to open the window: a platform chosen
// by its variable or argument, or an X or Wayland display.
bool HasDisplay(int argc, char** argv) {
  // A variable that is set but empty counts as unset.
  for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(variable); value && *value) return true;
  // Starts at 1 to skip the program name, and looks only for the option, not at the value after
  // it.
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "-platform" || std::string_view(argv[i]) == "--platform")
      return true;
  return false;
}

// CLI11 keeps references to the fields of `command` and writes to them during parse, so `command`
// must still exist, at the same address, when the caller parses. A field whose option is not given
// keeps its initial value.
void DefineOptions(CLI::App& cli, UpdaterCommand& command) {
  HeadlessOptions& options = command.options;
  cli.add_flag("--cli", command.headless,
               "run the upgrade without a window: log on stdout, progress and errors on stderr; "
               "exit 0 when the database is at 4.45, 1 when a step withheld its stamp, 2 on an "
               "error or a usage error, 3 when the stored release is not in the chain, 130/143 "
               "when SIGINT/SIGTERM ended it (the open step rolled back)");
  cli.add_option("--server", options.server, "server name NAME@HOST[:PORT] (default: from Vezedovo.ini)");
  cli.add_option("--alias", options.alias, "database alias (default: AliasName of Vezedovo.ini)");
  // As a transform, IsMember also rewrites the value to the spelling in the list: "TCPIP" is
  // stored as "tcpip". RunHeadless relies on that, since it compares with "tcpip" exactly and
  // takes anything else as local.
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
  cli.add_flag("--at-server", options.atServer,
               "with --cli over TCP/IP: the server runs the whole press next to the data, on "
               "this client's session, and sends back its log, progress and outcome, shown as "
               "a press run here shows them; SIGINT/SIGTERM ask the server to roll the open "
               "step back; a server without it: exit 2, nothing done");
  cli.add_flag("--no-backup", options.noBackup,
               "skip the backup a press takes before its first change");
  cli.add_flag("--json", options.json,
               "print one JSON object at the end instead of the log lines, of the same shape "
               "for every run and outcome: mode, outcome, exit status, releases before and "
               "after, steps run, withheld, duration, backup, cause, after SIGINT or SIGTERM "
               "the step rolled back and the release held, with --plan the plan, and the log");
  cli.add_option("--log-file", options.logFile, "append the log lines, with their UTC time, to FILE");
  // A value out of range is a parse error, so 0 ends in status 2 here, while --wait accepts it.
  // The default shown in the help is read from the field at this point.
  cli.add_option("--timeout", options.timeout,
                 "seconds a server call may take before the run ends with an error (TCP/IP)")
      ->check(CLI::Range(1, 86400))
      ->capture_default_str();
  cli.add_option("--wait", options.wait,
                 "seconds a press waits for a database held by a session that is being ended "
                 "(its client gone, its open step being rolled back), saying so on stderr; 0 "
                 "refuses at once, as a hold by a running press always is")
      ->check(CLI::Range(0, 86400))
      ->capture_default_str();
  cli.set_version_flag("--version", ff::VersionText(kUpdaterProgram));  // before any display
  // Unknown arguments are collected in remaining() instead of failing the parse, so both modes
  // have to check that list themselves.
  cli.allow_extras();  // the toolkit's own arguments, in window mode only
}

}  // namespace

int UpdaterUsageError(const std::string& cause) {
  std::cerr << ff::UsageLine(kUpdaterProgram, cause);
  return 2;
}

std::variant<UpdaterCommand, int> ReadUpdaterCommand(int argc, char** argv) {
  CLI::App cli{"Zelvan Updater 1.14: carries a Zelvan database from any 4.0x release to 4.45."};
  UpdaterCommand command;
  DefineOptions(cli, command);
  try {
    // --help and --version also leave parse by an exception. CLI::Success derives from
    // CLI::ParseError, so it must be caught first, or asking for help would be reported as a usage
    // error.
    cli.parse(argc, argv);
  } catch (const CLI::Success& done) {
    // Prints the help or version text and gives 0.
    return cli.exit(done);
  } catch (const CLI::ParseError& error) {
    return UpdaterUsageError(ff::UsageCause(error));
  }
  const HeadlessOptions& options = command.options;
  if (command.headless) {
    // A headless run has no toolkit to pass leftovers to, so the first one ends it.
    if (!cli.remaining().empty())
      return UpdaterUsageError("unknown option or argument: " + cli.remaining().front());
    return command;
  }
  // The optionals are tested for presence, not value: "--alias 0001" is refused without --cli even
  // though it names the usual default.
  if (options.server || options.alias || options.protocol || options.plan || options.rehearse ||
      options.noBackup || options.json || !options.logFile.empty())
    return UpdaterUsageError("--server, --alias, --protocol, --plan, --rehearse, --no-backup, "
                             "--json and --log-file need --cli");
  if (options.atServer) return UpdaterUsageError("--at-server needs --cli");
  if (const auto stray = NotAWindowArgument(cli.remaining()))
    return UpdaterUsageError("unknown option or argument: " + *stray + " (the window takes none; " +
                             kWithoutWindow + ")");
  // Checked before the toolkit starts, which would abort without one.
  if (!HasDisplay(argc, argv))
    return UpdaterUsageError(std::string("no display for the window (DISPLAY and "
                                         "WAYLAND_DISPLAY are unset); ") + kWithoutWindow);
  return command;
}

}  // namespace zelvan
