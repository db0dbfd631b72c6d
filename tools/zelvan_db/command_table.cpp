/*
 * Defines the subcommands of zelvan-db as data. A define function allocates an argument struct,
 * binds the command's options to its members and returns a lambda that shares ownership of the
 * struct; parsing fills the members later, and the lambda then hands them to the function that
 * does the work. Commands that can also go through a server share one set of options and one
 * wrapper that checks where the database is.
 */
#include "tools/zelvan_db/command_table.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <memory>

#include "ff/dictionary/result.h"
#include "tools/carry/carry.h"
#include "tools/zelvan_db/commands.h"

namespace zelvan::db {
namespace {

// A whole number of zero or more; the refusal names the value only.
CLI::Validator NotNegative() {
  // An empty string accepts the value; other text is the refusal. from_chars takes no leading
  // space or plus sign, so +5 is refused as not a whole number.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        std::int64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // Overflow is tested ahead of the syntax check because it sets ec too and would otherwise
        // be reported as not a whole number.
        if (ec == std::errc::result_out_of_range) return text + " is too large";
        // Comparing end with the end of the text catches trailing characters: 12a parses as 12 but
        // stops at the a, and is refused.
        if (ec != std::errc() || end != text.data() + text.size())
          return text + " is not a whole number";
        if (value < 0) return text + " is negative; give 0 or more";
        return {};
      },
      "NUMBER >= 0", "NotNegative");
}

// FILE, or --server and --alias: a database file, or an alias a
// zelvan-server serves.
void AddWhere(CLI::App& command, Where& where) {
  // FILE is not marked required, since the server pair may stand in for it; OnDatabase refuses the
  // case where both are absent.
  CLI::Option* file = command.add_option("FILE", where.file, "The database file");
  CLI::Option* server = command.add_option(
      "--server", where.server, "A zelvan-server, NAME@HOST[:PORT], serving the database");
  CLI::Option* alias =
      command.add_option("--alias", where.alias, "The alias the server serves it under");
  // The rules combine: --alias needs --server, and --server excludes FILE, so --alias beside a
  // FILE is refused as well.
  server->needs(alias)->excludes(file);
  alias->needs(server);
}

// Runs `run` on the database `where` names: refused when it names none;
// a file a server serves is refused with the way through the server.
ff::Status OnDatabase(const Where& where, const std::function<ff::Status()>& run) {
  if (where.file.empty() && where.server.empty())
    return {ff::kErrBadRequest,
            "give the database FILE, or --server NAME@HOST[:PORT] and --alias ALIAS"};
  const ff::Status done = run();
  // The hint is added just for a file that is in use; a database already reached through a server
  // keeps its status unchanged.
  if (done != ff::kErrInUse || where.file.empty()) return done;
  return ff::Status::FromCode(
      done.code(), done.message() + "; read it through the server: --server NAME@HOST[:PORT] "
                                    "--alias ALIAS");
}

// schema and rows: FILE, TABLE, --json, --csv for rows.
struct ReadArgs {
  std::string file, table;
  bool json = false, csv = false;
};

// The struct is on the heap because the options hold references to its members after this function
// returns; the lambda's copy of the pointer keeps them valid through parse and run.
CommandRun DefineCreate(CLI::App& command) {
  auto args = std::make_shared<CreateArgs>();
  command.add_option("FILE", args->file, "The database file to write")->required();
  // capture_default_str shows the member's initial value in the help, so a default is changed in
  // CreateArgs and not here.
  command.add_option("--release", args->release, "The release of the sample: 4.00 to " + carry::LastRelease())
      ->capture_default_str();
  command.add_option("--rows", args->rows, "Rows in each large store table")
      ->capture_default_str()
      ->check(NotNegative());
  command.add_option("--store", args->store, "The store whose tables are written")
      ->capture_default_str();
  command.add_flag("--force", args->force,
                   "Replace an existing file, or the Zelvan tables of a URI's schema");
  return [args](std::ostream& out, bool*) { return Create(*args, out); };
}

CommandRun DefineSchema(CLI::App& command) {
  auto args = std::make_shared<ReadArgs>();
  command.add_option("FILE", args->file, "The database file")->required();
  command.add_option("TABLE", args->table, "The table")->required();
  command.add_flag("--json", args->json, "Write JSON");
  return [args](std::ostream& out, bool*) {
    return Schema(args->file, args->table, args->json, out);
  };
}

CommandRun DefineRows(CLI::App& command) {
  auto args = std::make_shared<ReadArgs>();
  command.add_option("FILE", args->file, "The database file")->required();
  command.add_option("TABLE", args->table, "The table")->required();
  CLI::Option* json = command.add_flag("--json", args->json, "Write JSON");
  command.add_flag("--csv", args->csv, "Write CSV (RFC 4180: quoted fields, CRLF line ends)")
      ->excludes(json);
  return [args](std::ostream& out, bool*) {
    // --csv excludes --json, so at most one flag is set here; neither gives text.
    const RowFormat format = args->json ? RowFormat::Json : args->csv ? RowFormat::Csv : RowFormat::Text;
    return Rows(args->file, args->table, format, out);
  };
}

CommandRun DefineVerify(CLI::App& command) {
  auto args = std::make_shared<VerifyArgs>();
  AddWhere(command, args->where);
  command.add_flag("--json", args->json, "Write JSON");
  command.add_flag("--full", args->full,
                   "Also match every index entry with its row (slower; the default is the "
                   "check a press runs before its first change)");
  // Left empty, the store is worked out in Verify from the tables in the database.
  command.add_option("--store", args->store,
                     "The store whose tables are checked (default: the one the file holds)");
  // The one runner that passes clean on; the others leave it as the caller set it.
  return [args](std::ostream& out, bool* clean) {
    return OnDatabase(args->where, [&] { return Verify(*args, out, clean); });
  };
}

CommandRun DefineAddField(CLI::App& command) {
  auto args = std::make_shared<AddFieldArgs>();
  command.add_option("FILE", args->file, "The database file")->required();
  command.add_option("TABLE", args->table, "The table")->required();
  command.add_option("NAME", args->name, "The new field's name")->required();
  command
      .add_option("TYPE", args->type,
                  "Boolean, Int16, Int32, AutoInc, Double, Date, DateTime, Memo or String")
      ->required();
  // SIZE may be omitted, and 0 passes this check; AddField refuses a String without a positive
  // size.
  command.add_option("SIZE", args->size, "String: length; Int16: digits")->check(NotNegative());
  return [args](std::ostream& out, bool*) { return AddField(*args, out); };
}

// info, history and status: where the database is, and --json.
template <ff::Status (*Run)(const Where&, bool, std::ostream&)>
CommandRun DefineReader(CLI::App& command) {
  struct Args {
    Where where;
    bool json = false;
  };
  auto args = std::make_shared<Args>();
  AddWhere(command, args->where);
  command.add_flag("--json", args->json, "Write JSON");
  // Run is a template argument, so each reader becomes a plain function that fits the table's
  // define member.
  return [args](std::ostream& out, bool*) {
    return OnDatabase(args->where, [&] { return Run(args->where, args->json, out); });
  };
}

CommandRun DefineRestore(CLI::App& command) {
  struct Args {
    std::string backup, file;
  };
  auto args = std::make_shared<Args>();
  // Positional arguments are filled in the order declared: source first, file to be replaced
  // second. Swapping the two declarations would swap their roles.
  command.add_option("BACKUP", args->backup, "The backup (a Zelvan database file)")->required();
  command.add_option("FILE", args->file, "The database file to replace (or to write)")->required();
  return [args](std::ostream& out, bool*) { return Restore(args->backup, args->file, out); };
}

}  // namespace

// Built at the first call and shared by later ones. The order of the entries is the order in which
// the subcommands are registered.
const std::vector<CommandEntry>& Commands() {
  static const std::vector<CommandEntry> commands = {
      {"create", "Write a sample database at a release", DefineCreate},
      {"info", "Print the release and every table with its row count", DefineReader<Info>},
      {"schema", "Print a table's fields and indexes", DefineSchema},
      {"rows",
       "Print a table's rows: tab-separated, with tab, line feed, carriage return and "
       "backslash in values written \\t, \\n, \\r and \\\\",
       DefineRows},
      {"verify",
       "Check that a database passes its integrity check and holds everything the upgrade "
       "adds up to " + carry::LastRelease(),
       DefineVerify},
      {"add-field", "Append a field to a table through a restructure", DefineAddField},
      {"history", "Print the steps every press ran on the database, oldest first",
       DefineReader<History>},
      {"status",
       "Print the release, the steps pending, the last press and whether a press holds the "
       "database now",
       DefineReader<PressState>},
      {"restore",
       "Replace a database file with a backup that passes the integrity check, keeping the "
       "file replaced among the backups; refused while a press, a server or another program "
       "holds the file, and for a file that is a backup or not a Zelvan database",
       DefineRestore},
  };
  return commands;
}

}  // namespace zelvan::db
