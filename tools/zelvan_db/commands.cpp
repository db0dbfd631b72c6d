#include "tools/zelvan_db/commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iomanip>

#include "ff/dictionary/field_type.h"
#include "ff/dictionary/result.h"
#include "tools/carry/carry.h"
#include "tools/sample/sample.h"
#include "tools/verify/verify.h"
#include "tools/zelvan_db/existing_database.h"
#include "tools/zelvan_db/json.h"

namespace zelvan::db {
namespace {

constexpr int kReadBatch = 2000;

const char* YesNo(bool value) { return value ? "yes" : "no"; }
const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// The known type of `name` (letter case aside), or a Failure.
ff::FieldType TypeNamed(const std::string& name) {
  std::string known;
  for (int code = 0; code < 64; ++code) {
    const auto type = ff::FieldTypeFromCode(code);
    if (!type) continue;
    const std::string_view candidate = ff::FieldTypeName(*type);
    if (std::equal(name.begin(), name.end(), candidate.begin(), candidate.end(),
                   [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); }))
      return *type;
    known += (known.empty() ? "" : ", ") + std::string(candidate);
  }
  throw Failure("unknown field type: " + name + " (known: " + known + ")");
}

void WriteSchemaJson(std::ostream& out, const std::string& table, const ff::DataDictionary& dict) {
  out << "{\"table\": ";
  WriteJsonString(out, table);
  out << ", \"fields\": [";
  for (int i = 0; i < dict.FieldCount(); ++i) {
    const ff::FieldDescriptor& field = dict.Field(i);
    out << (i ? ", " : "") << "{\"name\": ";
    WriteJsonString(out, field.name);
    out << ", \"type\": \"" << ff::FieldTypeName(field.type) << "\", \"size\": " << field.units
        << ", \"required\": " << TrueFalse(field.required) << "}";
  }
  out << "], \"indexes\": [";
  bool first = true;
  for (const ff::IndexDescriptor& index : dict.Indexes()) {
    if (index.sequential) continue;
    out << (first ? "" : ", ") << "{\"name\": ";
    first = false;
    WriteJsonString(out, index.name);
    out << ", \"description\": ";
    WriteJsonString(out, index.description);
    out << ", \"keys\": [";
    for (std::size_t k = 0; k < index.keyFields.size(); ++k) out << (k ? ", " : "") << index.keyFields[k];
    out << "], \"unique\": " << TrueFalse(!index.allowDuplicates)
        << ", \"ascending\": " << TrueFalse(index.ascending)
        << ", \"caseInsensitive\": " << TrueFalse(index.caseInsensitive) << "}";
  }
  out << "]}\n";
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
    out << (index.allowDuplicates ? "" : ", unique") << (index.ascending ? ", ascending" : ", descending")
        << (index.caseInsensitive ? ", case-insensitive" : "") << "\n";
  }
}

// Calls `each` for every row of the table, in row order, a batch at a time.
template <typename Each>
void ForEachRow(ExistingDatabase& db, const std::string& table, Each each) {
  std::int64_t after = 0;
  for (;;) {
    std::vector<ff::Row> rows;
    const int code = db.file().service().ReadRows(db.file().id(), table, after, kReadBatch, &rows);
    if (code != ff::kOk) throw Failure("reading " + table + ": " + ff::ResultText(code));
    for (const ff::Row& row : rows) each(row);
    if (static_cast<int>(rows.size()) < kReadBatch) return;
    after = rows.back().rowId;
  }
}

}  // namespace

void Create(const CreateArgs& args, std::ostream& out) {
  if (!carry::IsChainRelease(args.release))
    throw Failure("release " + args.release + " is not one of 4.00 to 4.45");
  const sample::SampleOptions options{.rows = args.rows, .store = args.store};
  try {
    sample::CheckSampleOptions(options);
  } catch (const std::invalid_argument& e) {
    throw Failure(e.what());
  }
  std::error_code error;
  if (std::filesystem::exists(args.file, error)) {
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
    out << "{\"release\": ";
    WriteJsonString(out, release);
    out << ", \"tables\": [";
    for (std::size_t i = 0; i < tables.size(); ++i) {
      out << (i ? ", " : "") << "{\"name\": ";
      WriteJsonString(out, tables[i]);
      out << ", \"rows\": " << db.RowCount(tables[i]) << "}";
    }
    out << "]}\n";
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

void Rows(const std::string& file, const std::string& table, bool json, std::ostream& out) {
  ExistingDatabase db(file);
  const std::string name = db.Table(table);
  const ff::DataDictionary dict = db.Dictionary(name);
  if (json) {
    out << "{\"table\": ";
    WriteJsonString(out, name);
    out << ", \"rows\": [";
    bool first = true;
    ForEachRow(db, name, [&](const ff::Row& row) {
      out << (first ? "\n" : ",\n") << "{";
      first = false;
      for (std::size_t i = 0; i < row.values.size(); ++i) {
        out << (i ? ", " : "");
        WriteJsonString(out, dict.Field(static_cast<int>(i)).name);
        out << ": ";
        WriteJsonValue(out, row.values[i]);
      }
      out << "}";
    });
    out << "\n]}\n";
    return;
  }
  for (int i = 0; i < dict.FieldCount(); ++i) out << (i ? "\t" : "") << dict.Field(i).name;
  out << "\n";
  ForEachRow(db, name, [&](const ff::Row& row) {
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (i) out << "\t";
      WriteTextValue(out, row.values[i]);
    }
    out << "\n";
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
    dict.AddField(args.name, "", static_cast<int>(type), args.size, 0, false);
  } catch (const ff::Error& e) {
    throw Failure("cannot add " + args.name + " to " + table + ": " + e.what());
  }
  ff::TaskId task = -1;
  const int code =
      db.file().service().Restructure(db.file().id(), table, dict.Encode(), fieldMap, &task);
  if (code != ff::kOk) throw Failure("restructuring " + table + ": " + ff::ResultText(code));
  try {
    db.file().WaitForTask(task);
  } catch (const ff::Error& e) {
    throw Failure(std::string("restructuring ") + table + ": " + e.what());
  }
  out << "Added " << args.name << " (" << ff::FieldTypeName(type) << " " << args.size << ") to "
      << table << " at position " << dict.FieldCount() - 1 << "\n";
}

int Verify(const VerifyArgs& args, std::ostream& out) {
  std::string store = args.store;
  {
    ExistingDatabase db(args.file);
    if (store.empty()) store = verify::StoreOfTables(db.Tables());
  }
  verify::Report report;
  try {
    report = verify::VerifyDatabase(args.file, store);
  } catch (const std::invalid_argument& e) {
    throw Failure(e.what());
  }
  if (args.json) {
    out << "{\"release\": ";
    WriteJsonString(out, report.release);
    out << ", \"differences\": [";
    for (std::size_t i = 0; i < report.differences.size(); ++i) {
      out << (i ? ", " : "");
      WriteJsonString(out, report.differences[i]);
    }
    out << "]}\n";
  } else {
    for (const std::string& difference : report.differences) out << difference << "\n";
  }
  return report.differences.empty() ? 0 : 1;
}

}  // namespace zelvan::db
