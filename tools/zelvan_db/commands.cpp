#include "tools/zelvan_db/commands.h"

#include <filesystem>
#include <iomanip>

#include "ff/dictionary/field_type.h"
#include "ff/dictionary/result.h"
#include "ff/engine/engine.h"
#include "ff/engine/server_config.h"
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
  ff::ServerConfig config;
  config.aliases["db"] = uri;
  ff::DatabaseId id = 0;
  return ff::CreateEngine(config)->OpenDatabase("db", &id) == ff::kOk;
}

constexpr int kReadBatch = 2000;

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// The known type of `name` (letter case aside), or a Failure.
ff::FieldType TypeNamed(const std::string& name) {
  std::string known;
  for (int code = 0; code < 64; ++code) {
    const auto type = ff::FieldTypeFromCode(code);
    if (!type) continue;
    const std::string_view candidate = ff::FieldTypeName(*type);
    if (ff::EqualsIgnoringAsciiCase(name, candidate))
      return *type;
    known += (known.empty() ? "" : ", ") + std::string(candidate);
  }
  throw Failure("unknown field type: " + name + " (known: " + known + ")");
}

void WriteSchemaJson(std::ostream& out, const std::string& table, const ff::DataDictionary& dict) {
  Json fields = Json::array(), indexes = Json::array();
  for (const ff::FieldDescriptor& field : dict.Fields())
    fields.push_back({{"name", field.name},
                      {"type", ff::FieldTypeName(field.type)},
                      {"size", field.units},
                      {"required", field.required}});
  for (const ff::IndexDescriptor& index : dict.Indexes()) {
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
void ForEachRow(ExistingDatabase& db, const std::string& table, Each each) {
  std::int64_t after = 0;
  for (;;) {
    std::vector<ff::Row> rows;
    const ff::Status read = db.service().ReadRows(db.id(), table, after, kReadBatch, &rows);
    if (!read.ok()) throw Failure("reading " + table + ": " + ff::ResultText(read.code()));
    for (const ff::Row& row : rows) each(row);
    if (static_cast<int>(rows.size()) < kReadBatch) return;
    after = rows.back().rowId;
  }
}

}  // namespace

void Create(const CreateArgs& args, std::ostream& out) {
  if (!carry::IsChainRelease(args.release))
    throw Failure("release " + args.release + " is not one of 4.00 to " + carry::LastRelease());
  const sample::SampleOptions options{.rows = args.rows, .store = args.store};
  try {
    sample::CheckSampleOptions(options);
  } catch (const std::invalid_argument& e) {
    throw Failure(e.what());
  }
  std::error_code error;
  if (ff::IsStorageUri(args.file) && HoldsDatabase(args.file))
    throw Failure(args.file + " holds a Zelvan database already");
  if (!ff::IsStorageUri(args.file) && std::filesystem::exists(args.file, error)) {
    if (!args.force) throw Failure(args.file + " exists (--force replaces it)");
    if (!std::filesystem::is_regular_file(args.file, error))
      throw Failure(args.file + " is not a file");
    sample::RemoveDatabaseFile(args.file);
  }
  sample::CreateSample4_00(args.file, options);
  if (args.release != options.release) {
    try {
      carry::CarryToRelease(args.file, args.release, args.store);
    } catch (const std::exception& e) {
      sample::RemoveDatabaseFile(args.file);
      throw Failure(e.what());
    }
  }
  out << "Created " << args.file << " at release " << args.release << " (store " << args.store
      << ", " << args.rows << " rows in the large tables)\n";
}

void Info(const std::string& file, bool json, std::ostream& out) {
  ExistingDatabase db(file);
  const std::string release = db.Release();
  const auto tables = db.Tables();
  if (json) {
    Json list = Json::array();
    for (const std::string& table : tables) list.push_back({{"name", table}, {"rows", db.RowCount(table)}});
    WriteJson(out, {{"release", release}, {"tables", list}});
    out << "\n";
    return;
  }
  out << "Release " << release << "\n";
  for (const std::string& table : tables)
    out << std::left << std::setw(10) << table << db.RowCount(table) << "\n";
}

void Schema(const std::string& file, const std::string& table, bool json, std::ostream& out) {
  ExistingDatabase db(file);
  const std::string name = db.Table(table);
  const ff::DataDictionary dict = db.Dictionary(name);
  if (json)
    WriteSchemaJson(out, name, dict);
  else
    WriteSchemaText(out, name, dict);
}

void Rows(const std::string& file, const std::string& table, RowFormat format, std::ostream& out) {
  ExistingDatabase db(file);
  const std::string name = db.Table(table);
  const ff::DataDictionary dict = db.Dictionary(name);
  if (format == RowFormat::Json) {
    // One row a line, so that a large table is never held whole.
    out << "{\"table\":";
    WriteJson(out, name);
    out << ",\"rows\":[";
    bool first = true;
    ForEachRow(db, name, [&](const ff::Row& row) {
      Json object = Json::object();
      for (std::size_t i = 0; i < row.values.size(); ++i)
        object[dict.Field(static_cast<int>(i)).name] = JsonValue(row.values[i]);
      out << (first ? "\n" : ",\n");
      first = false;
      WriteJson(out, object);
    });
    out << "\n]}\n";
    return;
  }
  // Text: tab-separated with escapes, "\n" line ends; CSV: RFC 4180, CRLF.
  const bool csv = format == RowFormat::Csv;
  const auto field = [csv](std::string_view text) { return csv ? CsvField(text) : Escaped(text); };
  const char* const separator = csv ? "," : "\t";
  const char* const lineEnd = csv ? "\r\n" : "\n";
  for (int i = 0; i < dict.FieldCount(); ++i) out << (i ? separator : "") << field(dict.Field(i).name);
  out << lineEnd;
  ForEachRow(db, name, [&](const ff::Row& row) {
    for (std::size_t i = 0; i < row.values.size(); ++i)
      out << (i ? separator : "") << field(TextValue(row.values[i]));
    out << lineEnd;
  });
}

void AddField(const AddFieldArgs& args, std::ostream& out) {
  const ff::FieldType type = TypeNamed(args.type);
  if (type == ff::FieldType::String && args.size <= 0)
    throw Failure("a String field needs a size of at least 1");
  ExistingDatabase db(args.file);
  const std::string table = db.Table(args.table);
  ff::DataDictionary dict = db.Dictionary(table);
  std::vector<std::string> fieldMap;
  for (const ff::FieldDescriptor& field : dict.Fields()) fieldMap.push_back(field.name + "=" + field.name);
  try {
    dict.AddField({args.name, type, args.size});
  } catch (const ff::Error& e) {
    throw Failure("cannot add " + args.name + " to " + table + ": " + e.what());
  }
  ff::TaskId task = -1;
  const ff::Status started =
      db.service().Restructure(db.id(), table, dict.Encode(), fieldMap, &task);
  if (!started.ok())
    throw Failure("restructuring " + table + ": " + ff::ResultText(started.code()));
  try {
    db.WaitForTask(task);
  } catch (const ff::Error& e) {
    throw Failure(std::string("restructuring ") + table + ": " + e.what());
  }
  out << "Added " << args.name << " (" << ff::FieldTypeName(type) << " " << args.size << ") to "
      << table << " at position " << dict.FieldCount() - 1 << "\n";
}

bool Verify(const VerifyArgs& args, std::ostream& out) {
  std::string store = args.store, finding;
  ff::Status integrity;
  {
    ExistingDatabase db(args.file);
    if (store.empty()) store = verify::StoreOfTables(db.Tables());
    integrity = db.service().CheckIntegrity(db.id(), &finding);
  }
  if (!integrity.ok() && integrity != ff::kErrDamaged)
    throw Failure("checking integrity: " + std::string(ff::ResultText(integrity.code())));
  verify::Report report;
  try {
    report = verify::VerifyDatabase(args.file, store);
  } catch (const std::invalid_argument& e) {
    throw Failure(e.what());
  }
  // The storage's own check comes first; it names no table of ours.
  if (integrity == ff::kErrDamaged)
    report.differences.insert(report.differences.begin(),
                              {.expected = "ok", .found = finding,
                               .line = "integrity check failed: " + finding});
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
  return report.differences.empty();
}

}  // namespace zelvan::db
