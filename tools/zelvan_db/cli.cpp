/*
 * Turns a command line into one run of a command and an exit status. The command table supplies a
 * subcommand and a runner per entry; after parsing, the runner of the parsed subcommand is called,
 * and its status together with the clean flag picks 0, 1 or 2. Runners read variables the parser
 * fills, so parsing has to come first.
 */
#include "tools/zelvan_db/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <utility>
#include <vector>

#include "ff/dictionary/result.h"
#include "ff/util/usage_line.h"
#include "ff/version/version.h"
#include "tools/zelvan_db/command_table.h"

namespace zelvan::db {
namespace {

constexpr int kDone = 0;
constexpr int kFinding = 1;  // verify found differences
constexpr int kTrouble = 2;  // a usage error, or the command could not do its work

constexpr const char* kExitStatus =
    "Exit status: 0 done; 1 verify found differences; 2 a usage error or a command that could not "
    "do its work (one line on standard error).";

// The first word that is not an option names the command: one that names
// none is refused with the list of commands.
bool NamesACommand(int argc, const char* const* argv, const CLI::App& app, std::ostream& err) {
  const auto word = std::find_if(argv + std::min(argc, 1), argv + argc,
                                 [](const char* arg) { return arg[0] != '-'; });
  // With no such word, as in a bare --version, the parser decides.
  if (word == argv + argc) return true;
  // The empty filter asks for all registered subcommands; the overload without arguments would
  // list just the parsed ones, and nothing is parsed yet.
  const auto commands = app.get_subcommands({});
  if (std::any_of(commands.begin(), commands.end(),
                  [&](const CLI::App* command) { return command->check_name(*word); }))
    return true;
  std::string names;
  for (const CLI::App* command : commands) names += (names.empty() ? "" : ", ") + command->get_name();
  err << "zelvan-db: unknown subcommand: " << *word << " (commands: " << names << ")\n";
  return false;
}

}  // namespace

int RunZelvanDb(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Creates and inspects Zelvan database files.", "zelvan-db"};
  app.set_version_flag("--version", ff::VersionText("zelvan-db"));
  app.require_subcommand(1);
  app.footer(kExitStatus);
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return ff::UsageLine("zelvan-db", e);
  });
  // Holding the runners here also keeps alive the argument structs they share, which the options
  // write into during parse.
  std::vector<std::pair<const CLI::App*, CommandRun>> runs;
  for (const CommandEntry& entry : Commands()) {
    CLI::App* command = app.add_subcommand(entry.name, entry.help);
    command->footer(kExitStatus);
    runs.emplace_back(command, entry.define(*command));
  }
  if (!NamesACommand(argc, argv, app, err)) return kTrouble;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests arrive as exceptions too, with exit code 0; other codes of the
    // parser are folded into 2.
    return app.exit(e, out, err) == 0 ? kDone : kTrouble;
  }

  ff::Status done;
  bool clean = true;
  // The sample writer and the client components report by ff::Error.
  try {
    for (const auto& [command, run] : runs)
      if (command->parsed()) done = run(out, &clean);
  } catch (const std::exception& e) {
    done = {ff::kErrUnknown, e.what()};
  }
  // Tested before clean, so a verify that fails gives 2, not 1.
  if (!done.ok()) {
    err << "zelvan-db: " << (done.message().empty() ? ff::ResultText(done.code()) : done.message())
        << "\n";
    return kTrouble;
  }
  return clean ? kDone : kFinding;
}

}  // namespace zelvan::db
