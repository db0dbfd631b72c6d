#include "tools/zelvan_db/cli.h"

#include <CLI/CLI.hpp>

#include "ff/version/version.h"
#include "tools/zelvan_db/commands.h"

namespace zelvan::db {
namespace {

// verify's status when it cannot check at all (1 means differences).
constexpr int kVerifyTrouble = 2;

}  // namespace

int RunZelvanDb(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Creates and inspects Zelvan database files.", "zelvan-db"};
  app.set_version_flag("--version", ff::VersionText("zelvan-db"));
  app.require_subcommand(1);
  app.failure_message([](const CLI::App*, const CLI::Error& e) {
    return "zelvan-db: " + std::string(e.what()) + "\n";
  });

  CreateArgs create;
  auto* createCmd = app.add_subcommand("create", "Write a sample database at a release");
  createCmd->add_option("FILE", create.file, "The database file to write")->required();
  createCmd->add_option("--release", create.release, "The release of the sample: 4.00 to 4.45")
      ->capture_default_str();
  createCmd->add_option("--rows", create.rows, "Rows in each large store table")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  createCmd->add_option("--store", create.store, "The store whose tables are written")
      ->capture_default_str();
  createCmd->add_flag("--force", create.force, "Replace an existing file");

  std::string file, table;
  bool json = false;
  auto* infoCmd = app.add_subcommand("info", "Print the release and every table with its row count");
  auto* schemaCmd = app.add_subcommand("schema", "Print a table's fields and indexes");
  auto* rowsCmd = app.add_subcommand("rows", "Print a table's rows");
  for (CLI::App* command : {infoCmd, schemaCmd, rowsCmd}) {
    command->add_option("FILE", file, "The database file")->required();
    if (command != infoCmd) command->add_option("TABLE", table, "The table")->required();
    command->add_flag("--json", json, "Write JSON");
  }

  VerifyArgs verify;
  auto* verifyCmd = app.add_subcommand(
      "verify", "Check that a database holds everything the upgrade adds up to 4.45");
  verifyCmd->add_option("FILE", verify.file, "The database file")->required();
  verifyCmd->add_flag("--json", verify.json, "Write JSON");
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
      ->check(CLI::NonNegativeNumber);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e, out, err);
  }

  try {
    if (*createCmd) Create(create, out);
    if (*infoCmd) Info(file, json, out);
    if (*schemaCmd) Schema(file, table, json, out);
    if (*rowsCmd) Rows(file, table, json, out);
    if (*addFieldCmd) AddField(addField, out);
    if (*verifyCmd) return Verify(verify, out);
  } catch (const std::exception& e) {
    err << "zelvan-db: " << e.what() << "\n";
    return *verifyCmd ? kVerifyTrouble : 1;
  }
  return 0;
}

}  // namespace zelvan::db
