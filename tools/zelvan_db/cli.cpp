#include "tools/zelvan_db/cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "ff/dictionary/result.h"
#include "ff/util/usage_line.h"
#include "ff/version/version.h"
#include "tools/carry/carry.h"
#include "tools/zelvan_db/commands.h"

namespace zelvan::db {
namespace {

constexpr int kDone = 0;
constexpr int kFinding = 1;  // verify found differences
constexpr int kTrouble = 2;  // a usage error, or the command could not do its work

constexpr const char* kExitStatus =
    "Exit status: 0 done; 1 verify found differences; 2 a usage error or a command that could not "
    "do its work (one line on standard error).";

// A whole number of zero or more; the refusal names the value only.
CLI::Validator NotNegative() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc::result_out_of_range) return text + " is too large";
        if (ec != std::errc() || end != text.data() + text.size())
          return text + " is not a whole number";
        if (value < 0) return text + " is negative; give 0 or more";
        return {};
      },
      "NUMBER >= 0", "NotNegative");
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

  CreateArgs create;
  auto* createCmd = app.add_subcommand("create", "Write a sample database at a release");
  createCmd->add_option("FILE", create.file, "The database file to write")->required();
  createCmd->add_option("--release", create.release, "The release of the sample: 4.00 to " + carry::LastRelease())
      ->capture_default_str();
  createCmd->add_option("--rows", create.rows, "Rows in each large store table")
      ->capture_default_str()
      ->check(NotNegative());
  createCmd->add_option("--store", create.store, "The store whose tables are written")
      ->capture_default_str();
  createCmd->add_flag("--force", create.force,
                     "Replace an existing file, or the Zelvan tables of a URI's schema");

  std::string file, table;
  bool json = false, csv = false;
  auto* infoCmd = app.add_subcommand("info", "Print the release and every table with its row count");
  auto* schemaCmd = app.add_subcommand("schema", "Print a table's fields and indexes");
  auto* rowsCmd = app.add_subcommand(
      "rows", "Print a table's rows: tab-separated, with tab, line feed, carriage return and "
              "backslash in values written \\t, \\n, \\r and \\\\");
  for (CLI::App* command : {infoCmd, schemaCmd, rowsCmd}) {
    command->add_option("FILE", file, "The database file")->required();
    if (command != infoCmd) command->add_option("TABLE", table, "The table")->required();
    CLI::Option* jsonFlag = command->add_flag("--json", json, "Write JSON");
    if (command == rowsCmd)
      command->add_flag("--csv", csv, "Write CSV (RFC 4180: quoted fields, CRLF line ends)")
          ->excludes(jsonFlag);
  }

  VerifyArgs verify;
  auto* verifyCmd = app.add_subcommand(
      "verify", "Check that a database passes its integrity check and holds everything the "
                "upgrade adds up to " + carry::LastRelease());
  verifyCmd->add_option("FILE", verify.file, "The database file")->required();
  verifyCmd->add_flag("--json", verify.json, "Write JSON");
  verifyCmd->add_flag("--full", verify.full,
                      "Also match every index entry with its row (slower; the default is the "
                      "check a press runs before its first change)");
  verifyCmd->add_option("--store", verify.store,
                        "The store whose tables are checked (default: the one the file holds)");

  AddFieldArgs addField;
  auto* addFieldCmd =
      app.add_subcommand("add-field", "Append a field to a table through a restructure");
  addFieldCmd->add_option("FILE", addField.file, "The database file")->required();
  addFieldCmd->add_option("TABLE", addField.table, "The table")->required();
  addFieldCmd->add_option("NAME", addField.name, "The new field's name")->required();
  addFieldCmd
      ->add_option("TYPE", addField.type,
                   "Boolean, Int16, Int32, AutoInc, Double, Date, DateTime, Memo or String")
      ->required();
  addFieldCmd->add_option("SIZE", addField.size, "String: length; Int16: digits")
      ->check(NotNegative());

  // A database file, or an alias a zelvan-server serves.
  Where where;
  bool pressJson = false;
  auto* historyCmd = app.add_subcommand(
      "history", "Print the steps every press ran on the database, oldest first");
  auto* statusCmd = app.add_subcommand(
      "status", "Print the release, the steps pending, the last press and whether a press holds "
                "the database now");
  for (CLI::App* command : {historyCmd, statusCmd}) {
    CLI::Option* fileArg = command->add_option("FILE", where.file, "The database file");
    CLI::Option* server = command->add_option(
        "--server", where.server, "A zelvan-server, NAME@HOST[:PORT], serving the database");
    CLI::Option* alias =
        command->add_option("--alias", where.alias, "The alias the server serves it under");
    server->needs(alias)->excludes(fileArg);
    alias->needs(server);
    command->add_flag("--json", pressJson, "Write JSON");
  }

  std::string backup, restoreFile;
  auto* restoreCmd = app.add_subcommand(
      "restore", "Replace a database file with a backup that passes the integrity check, "
                 "keeping the file replaced among the backups; refused while a press, a server "
                 "or another program holds the file, and for a file that is a backup or not a "
                 "Zelvan database");
  restoreCmd->add_option("BACKUP", backup, "The backup (a Zelvan database file)")->required();
  restoreCmd->add_option("FILE", restoreFile, "The database file to replace (or to write)")
      ->required();

  for (CLI::App* command : app.get_subcommands({})) command->footer(kExitStatus);

  // The first word that is not an option names the command.
  const auto word = std::find_if(argv + std::min(argc, 1), argv + argc,
                                 [](const char* arg) { return arg[0] != '-'; });
  if (word != argv + argc) {
    const auto commands = app.get_subcommands({});
    if (std::none_of(commands.begin(), commands.end(),
                     [&](const CLI::App* command) { return command->check_name(*word); })) {
      std::string names;
      for (const CLI::App* command : commands) names += (names.empty() ? "" : ", ") + command->get_name();
      err << "zelvan-db: unknown subcommand: " << *word << " (commands: " << names << ")\n";
      return kTrouble;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err) == 0 ? kDone : kTrouble;
  }

  ff::Status done;
  bool clean = true;
  // The sample writer and the client components report by ff::Error.
  try {
    const RowFormat format = json ? RowFormat::Json : csv ? RowFormat::Csv : RowFormat::Text;
    if ((*historyCmd || *statusCmd) && where.file.empty() && where.server.empty())
      done = {ff::kErrBadRequest,
              "give the database FILE, or --server NAME@HOST[:PORT] and --alias ALIAS"};
    else if (*createCmd) done = Create(create, out);
    else if (*infoCmd) done = Info(file, json, out);
    else if (*schemaCmd) done = Schema(file, table, json, out);
    else if (*rowsCmd) done = Rows(file, table, format, out);
    else if (*addFieldCmd) done = AddField(addField, out);
    else if (*verifyCmd) done = Verify(verify, out, &clean);
    else if (*historyCmd) done = History(where, pressJson, out);
    else if (*statusCmd) done = PressState(where, pressJson, out);
    else if (*restoreCmd) done = Restore(backup, restoreFile, out);
  } catch (const std::exception& e) {
    done = {ff::kErrUnknown, e.what()};
  }
  if (!done.ok()) {
    err << "zelvan-db: " << (done.message().empty() ? ff::ResultText(done.code()) : done.message())
        << "\n";
    return kTrouble;
  }
  return clean ? kDone : kFinding;
}

}  // namespace zelvan::db
