/*
 * Does the work of the commands that create a sample, print a release, schema or rows, add a
 * field, or verify a database. Those that need an existing database open it first, resolve table
 * names and dictionaries through it, and then write text or JSON to the stream given. Failures the
 * code foresees come back as a Status, while some exceptions are left to the caller. Verify
 * reports differences through its clean flag and still returns success, which keeps a finding
 * apart from a failure.
 */
#include "tools/zelvan_db/commands.h"

#include <filesystem>
#include <iomanip>

#include "ff/dictionary/field_type.h"
#include "ff/dictionary/result.h"
#include "ff/engine/engine_config.h"
#include "ff/routing/engine.h"
#include "ff/routing/locations.h"
#include "ff/util/text.h"
#include "tools/carry/carry.h"
#include "tools/sample/database_file.h"
#include "tools/sample/sample.h"
#include "tools/verify/verify.h"
#include "tools/zelvan_db/existing_database.h"
#include "tools/zelvan_db/output.h"

namespace zelvan::db {
namespace {

// Whether the schema a PostgreSQL URI selects holds a database of ours.
bool HoldsDatabase(const std::string& uri) {
  // The URI is bound to the alias db in a short-lived engine of its own, and the answer is whether
  // that alias opens.
  ff::EngineConfig config;
  config.aliases["db"] = uri;
  ff::DatabaseId id = 0;
  return ff::CreateEngine(config)->OpenDatabase("db", &id) == ff::kOk;
}

// The number of rows asked for in one read. ForEachRow also uses it to recognize the last batch,
// so the request and the test must share this constant.
constexpr int kReadBatch = 2000;

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// The known type of `name` (letter case aside).
ff::Status TypeNamed(const std::string& name, ff::FieldType* found) {
  std::string known;
  // Codes from 0 to 63 are probed and those without a type skipped. The names passed on the way
  // are collected, so when nothing matches the refusal can list all that were found.
  for (int code = 0; code < 64; ++code) {
    const auto type = ff::FieldTypeFromCode(code);
    if (!type) continue;
    const std::string_view candidate = ff::FieldTypeName(*type);
    if (ff::EqualsIgnoringAsciiCase(name, candidate)) {
      *found = *type;
      return ff::kOk;
    }
    known += (known.empty() ? "" : ", ") + std::string(candidate);
  }
  return {ff::kErrBadRequest, "unknown field type: " + name + " (known: " + known + ")"};
}

ff::Status OpenFile(const std::string& file, std::unique_ptr<ExistingDatabase>* db) {
  return ExistingDatabase::Open(Where{.file = file}, db);
}

// The table the operator names, as the catalog spells it, and its dictionary.
struct OpenedTable {
  // Owns the open database, so it stays open as long as the name and dictionary taken from it are
  // in use.
  std::unique_ptr<ExistingDatabase> db;
  std::string name;
  ff::DataDictionary dict;
};

// The steps depend on each other: the dictionary is looked up under the name that Table resolved,
// not the one the operator typed. The first failure skips the rest and is returned.
ff::Status OpenTable(const std::string& file, const std::string& named, OpenedTable* table) {
  ff::Status status = OpenFile(file, &table->db);
  if (status.ok()) status = table->db->Table(named, &table->name);
  if (status.ok()) status = table->db->Dictionary(table->name, &table->dict);
  return status;
}

void WriteSchemaJson(std::ostream& out, const std::string& table, const ff::DataDictionary& dict) {
  Json fields = Json::array(), indexes = Json::array();
  for (const ff::FieldDescriptor& field : dict.Fields())
    fields.push_back({{"name", field.name},
                      {"type", ff::FieldTypeName(field.type)},
                      {"size", field.units},
                      {"required", field.required}});
  for (const ff::IndexDescriptor& index : dict.Indexes()) {
    // Sequential entries are left out here and in the text form, so both formats list the same
    // indexes.
    if (index.sequential) continue;
    indexes.push_back({{"name", index.name},
                       {"description", index.description},
                       {"keys", index.keyFields},
                       {"unique", index.unique},
                       {"ascending", index.ascending},
                       {"caseInsensitive", index.caseInsensitive}});
  }
  WriteJson(out, {{"table", table}, {"fields", fields}, {"indexes", indexes}});
  out << "\n";
}

void WriteSchemaText(std::ostream& out, const std::string& table, const ff::DataDictionary& dict) {
  out << "Table " << table << "\n";
  // std::left stays in force for the rows below, but setw applies to the next item alone, which is
  // why each column sets its width again.
  out << std::left << std::setw(4) << "#" << std::setw(10) << "Field" << std::setw(10) << "Type"
      << std::setw(6) << "Size" << "Required\n";
  for (int i = 0; i < dict.FieldCount(); ++i) {
    const ff::FieldDescriptor& field = dict.Field(i);
    out << std::setw(4) << i << std::setw(10) << field.name << std::setw(10)
        << ff::FieldTypeName(field.type) << std::setw(6) << field.units << YesNo(field.required)
        << "\n";
  }
  for (const ff::IndexDescriptor& index : dict.Indexes()) {
    if (index.sequential) continue;
    out << "Index " << index.name << " \"" << index.description << "\" keys";
    for (int key : index.keyFields) out << " " << key;
    out << (index.unique ? ", unique" : "") << (index.ascending ? ", ascending" : ", descending")
        << (index.caseInsensitive ? ", case-insensitive" : "") << "\n";
  }
}

// Calls `each` for every row of the table, in row order, a batch at a time.
template <typename Each>
ff::Status ForEachRow(ExistingDatabase& db, const std::string& table, Each each) {
  // The last row id seen is the cursor for the next read, so a batch can be dropped before the
  // following one is fetched.
  std::int64_t after = 0;
  for (;;) {
    std::vector<ff::Row> rows;
    const ff::Status read = db.service().ReadRows(db.id(), table, after, kReadBatch, &rows);
    if (!read.ok()) return ff::InContext(read, "reading " + table);
    for (const ff::Row& row : rows) each(row);
    // A short batch ends the loop. With 4500 rows the reads return 2000, 2000 and 500; with 4000 a
    // third, empty read ends it, so rows.back() below is not reached on an empty batch.
    if (static_cast<int>(rows.size()) < kReadBatch) return ff::kOk;
    after = rows.back().rowId;
  }
}

}  // namespace

ff::Status Create(const CreateArgs& args, std::ostream& out) {
  // Release, row count and store are checked before the target is looked at, so a mistyped
  // argument cannot cost the operator a file that --force would replace.
  if (!carry::IsChainRelease(args.release))
    return {ff::kErrBadRequest,
            "release " + args.release + " is not one of 4.00 to " + carry::LastRelease()};
  const sample::SampleOptions options{.rows = args.rows, .store = args.store};
  try {
    sample::CheckSampleOptions(options);
  } catch (const std::invalid_argument& e) {
    return {ff::kErrBadRequest, e.what()};
  }
  std::error_code error;
  // A storage URI and a file path need different tests for what is already there: the URI is
  // opened as a database, the path is looked up in the file system. The error_code overloads
  // report trouble as false instead of throwing.
  const bool uri = ff::IsStorageUri(args.file);
  if (uri ? HoldsDatabase(args.file) : std::filesystem::exists(args.file, error)) {
    if (!args.force)
      return uri ? ff::Status{ff::kErrTableExists,
                              args.file + " holds a Zelvan database already (--force replaces it)"}
                 : ff::Status{ff::kErrBadRequest, args.file + " exists (--force replaces it)"};
    // Even with --force, a path that exists but is not a regular file, such as a folder, is
    // refused before anything is removed.
    if (!uri && !std::filesystem::is_regular_file(args.file, error))
      return {ff::kErrBadRequest, args.file + " is not a file"};
    // A hold by a press gets its own message, which tells the operator that the old database is
    // still there; other failures keep their code and fall back to its standard text when they
    // carry no message.
    if (const ff::Status removed = ff::RemoveDatabase(args.file); removed == ff::kErrPressHeld)
      return {ff::kErrPressHeld, args.file + " is held by a press; nothing replaced"};
    else if (!removed.ok())
      return ff::Status::FromCode(
          removed.code(),
          "cannot replace " + args.file + ": " +
              (removed.message().empty() ? std::string(ff::ResultText(removed.code()))
                                         : removed.message()));
  }
  sample::CreateSample4_00(args.file, options);
  // The options above leave release at its default, so the carry is skipped when that is the
  // release asked for.
  if (args.release != options.release) {
    try {
      // If the chain stops partway, the new database is removed again, so that one at an
      // in-between release is not left under the requested name.
      carry::CarryToRelease(args.file, args.release, args.store);
    } catch (const std::exception& e) {
      (void)ff::RemoveDatabase(args.file);  // the failure below says more
      return {ff::kErrUnknown, e.what()};
    }
  }
  out << "Created " << args.file << " at release " << args.release << " (store " << args.store
      << ", " << args.rows << " rows in the large tables)\n";
  return ff::kOk;
}

ff::Status Info(const Where& where, bool json, std::ostream& out) {
  std::unique_ptr<ExistingDatabase> db;
  std::string release;
  std::vector<std::string> tables;
  ff::Status status = ExistingDatabase::Open(where, &db);
  if (status.ok()) status = db->Release(&release);
  if (status.ok()) status = db->Tables(&tables);
  // Sized from the list just read. After an earlier failure the list is empty or the loop
  // condition fails at once, so no count is attempted.
  std::vector<std::int64_t> counts(tables.size());
  for (std::size_t i = 0; status.ok() && i < tables.size(); ++i)
    status = db->RowCount(tables[i], &counts[i]);
  // All counts are gathered before the first output, so a failure prints nothing to the stream.
  if (!status.ok()) return status;
  if (json) {
    Json list = Json::array();
    for (std::size_t i = 0; i < tables.size(); ++i)
      list.push_back({{"name", tables[i]}, {"rows", counts[i]}});
    WriteJson(out, {{"release", release}, {"tables", list}});
    out << "\n";
    return ff::kOk;
  }
  out << "Release " << release << "\n";
  for (std::size_t i = 0; i < tables.size(); ++i)
    out << std::left << std::setw(10) << tables[i] << counts[i] << "\n";
  return ff::kOk;
}

// Both writers have the same signature, so the flag merely picks which one is called. The table
// name printed is the catalog's spelling.
ff::Status Schema(const std::string& file, const std::string& table, bool json,
                  std::ostream& out) {
  OpenedTable opened;
  if (ff::Status status = OpenTable(file, table, &opened); !status.ok()) return status;
  (json ? WriteSchemaJson : WriteSchemaText)(out, opened.name, opened.dict);
  return ff::kOk;
}

ff::Status Rows(const std::string& file, const std::string& table, RowFormat format,
                std::ostream& out) {
  OpenedTable opened;
  if (ff::Status status = OpenTable(file, table, &opened); !status.ok()) return status;
  const std::string& name = opened.name;
  const ff::DataDictionary& dict = opened.dict;
  if (format == RowFormat::Json) {
    // One row a line, so that a large table is never held whole.
    out << "{\"table\":";
    WriteJson(out, name);
    out << ",\"rows\":[";
    // The separator goes in front of a row, since the callback cannot know whether another row
    // follows; the first row gets a line feed without a comma.
    bool first = true;
    const ff::Status read = ForEachRow(*opened.db, name, [&](const ff::Row& row) {
      Json object = Json::object();
      // Values are matched to names by position, which relies on a row holding its values in the
      // dictionary's field order.
      for (std::size_t i = 0; i < row.values.size(); ++i)
        object[dict.Field(static_cast<int>(i)).name] = JsonValue(row.values[i]);
      out << (first ? "\n" : ",\n");
      first = false;
      WriteJson(out, object);
    });
    // The closing brackets are written after a complete read alone, so output cut short by an
    // error does not parse as a whole document.
    if (read.ok()) out << "\n]}\n";
    return read;
  }
  // Text: tab-separated with escapes, "\n" line ends; CSV: RFC 4180, CRLF.
  const bool csv = format == RowFormat::Csv;
  // Header names and values go through the same function, so a separator inside either cannot
  // shift the columns.
  const auto field = [csv](std::string_view text) { return csv ? CsvField(text) : Escaped(text); };
  const char* const separator = csv ? "," : "\t";
  const char* const lineEnd = csv ? "\r\n" : "\n";
  for (int i = 0; i < dict.FieldCount(); ++i) out << (i ? separator : "") << field(dict.Field(i).name);
  out << lineEnd;
  return ForEachRow(*opened.db, name, [&](const ff::Row& row) {
    for (std::size_t i = 0; i < row.values.size(); ++i)
      out << (i ? separator : "") << field(TextValue(row.values[i]));
    out << lineEnd;
  });
}

ff::Status AddField(const AddFieldArgs& args, std::ostream& out) {
  ff::FieldType type{};
  if (ff::Status known = TypeNamed(args.type, &type); !known.ok()) return known;
  // Refused before the database is opened. Other types go on with the size given, and the
  // dictionary decides whether it accepts them.
  if (type == ff::FieldType::String && args.size <= 0)
    return {ff::kErrBadRequest, "a String field needs a size of at least 1"};
  OpenedTable opened;
  if (ff::Status status = OpenTable(args.file, args.table, &opened); !status.ok()) return status;
  ExistingDatabase& db = *opened.db;
  const std::string& table = opened.name;
  ff::DataDictionary& dict = opened.dict;
  // Must be filled before the new field joins the dictionary: it pairs the existing fields with
  // themselves, as in A=A, and the added field has no source to be copied from.
  std::vector<std::string> fieldMap;
  for (const ff::FieldDescriptor& field : dict.Fields()) fieldMap.push_back(field.name + "=" + field.name);
  try {
    // Changes the copy of the dictionary in memory; the table itself is untouched until
    // Restructure receives the encoded result.
    dict.AddField({args.name, type, args.size});
  } catch (const ff::Error& e) {
    return ff::Status::FromCode(e.code(),
                                "cannot add " + args.name + " to " + table + ": " + e.what());
  }
  // Restructure hands back a task, and its own success does not mean that the table is changed.
  // The outcome is known after WaitForTask, so the confirmation is printed after that.
  ff::TaskId task = -1;
  ff::Status status = db.service().Restructure(db.id(), table, dict.Encode(), fieldMap, &task);
  if (!status.ok()) return ff::InContext(status, "restructuring " + table);
  if (status = db.WaitForTask(task); !status.ok())
    return ff::Status::FromCode(status.code(), "restructuring " + table + ": " + status.message());
  // Positions count from 0 and the field was appended: a table that had 5 fields now has 6, and
  // the new one is at position 5.
  out << "Added " << args.name << " (" << ff::FieldTypeName(type) << " " << args.size << ") to "
      << table << " at position " << dict.FieldCount() - 1 << "\n";
  return ff::kOk;
}

// Writes verify's report, as text or JSON.
ff::Status WriteVerifyReport(const VerifyArgs& args, const verify::Report& report, std::ostream& out,
                  bool* clean);

ff::Status Verify(const VerifyArgs& args, std::ostream& out, bool* clean) {
  std::string store = args.store, finding;
  std::unique_ptr<ExistingDatabase> db;
  {
    std::vector<std::string> tables;
    if (ff::Status opened = ExistingDatabase::Open(args.where, &db); !opened.ok()) {
      // Too damaged to open: the finding is the one difference there is.
      const std::string marker = std::string(ff::ResultText(ff::kErrDamaged)) + ": ";
      const std::size_t at = opened.message().find(marker);
      // Other opening failures, and damage whose message lacks the marker, are returned as
      // failures, not turned into a difference.
      if (opened != ff::kErrDamaged || at == std::string::npos) return opened;
      const std::string finding = opened.message().substr(at + marker.size());
      return WriteVerifyReport(
          args,
          {.differences = {{.expected = "ok", .found = finding,
                            .line = "integrity check failed: " + finding}}},
          out, clean);
    }
    // A store named by the operator wins; the table list is read just when none was given.
    if (store.empty()) {
      if (ff::Status listed = db->Tables(&tables); !listed.ok()) return listed;
      store = verify::StoreOfTables(tables);
    }
  }
  const ff::Status integrity = db->service().CheckIntegrity(
      db->id(), args.full ? ff::IntegrityDepth::Full : ff::IntegrityDepth::Press, &finding);
  // Damage does not stop the run: the layout is still compared, and the finding is added to the
  // report afterwards. Any other failure ends it here, since the check gave no answer.
  if (!integrity.ok() && integrity != ff::kErrDamaged)
    return ff::InContext(integrity, "checking integrity");
  verify::Report report;
  try {
    report = verify::VerifyDatabase(db->service(), db->id(), store);
  } catch (const std::invalid_argument& e) {
    // A refused store code is the operator's mistake and becomes a bad request. Other exceptions
    // pass through to RunZelvanDb, which reports them with status 2.
    return {ff::kErrBadRequest, e.what()};
  }
  // The storage's own check comes first; it names no table of ours.
  if (integrity == ff::kErrDamaged)
    report.differences.insert(report.differences.begin(),
                              {.expected = "ok", .found = finding,
                               .line = "integrity check failed: " + finding});
  return WriteVerifyReport(args, report, out, clean);
}

ff::Status WriteVerifyReport(const VerifyArgs& args, const verify::Report& report, std::ostream& out,
                  bool* clean) {
  // In JSON, field and index are left out when empty, while expected and found are present in each
  // object, null standing for a side that has nothing. The text form prints the ready-made lines
  // and a count, which is 0 for a match.
  if (args.json) {
    Json differences = Json::array();
    for (const verify::Difference& difference : report.differences) {
      Json object = {{"table", difference.table}};
      if (!difference.field.empty()) object["field"] = difference.field;
      if (!difference.index.empty()) object["index"] = difference.index;
      object["expected"] = difference.expected ? Json(*difference.expected) : Json();
      object["found"] = difference.found ? Json(*difference.found) : Json();
      differences.push_back(std::move(object));
    }
    WriteJson(out, {{"release", report.release}, {"differences", differences}});
    out << "\n";
  } else {
    for (const verify::Difference& difference : report.differences) out << difference.line << "\n";
    out << "verified: " << report.differences.size() << " differences\n";
  }
  *clean = report.differences.empty();
  // Success means that the report was written, whatever it says; the flag set above is what turns
  // differences into exit status 1.
  return ff::kOk;
}

}  // namespace zelvan::db
