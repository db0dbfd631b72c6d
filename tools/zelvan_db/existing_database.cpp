#include "tools/zelvan_db/existing_database.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "ff/dictionary/result.h"
#include "tools/zelvan_db/commands.h"

namespace zelvan::db {
namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

void Check(int code, const std::string& what) {
  if (code != ff::kOk) throw Failure(what + ": " + ff::ResultText(code));
}

}  // namespace

ExistingDatabase::ExistingDatabase(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw Failure("no such file: " + path);
  try {
    file_ = std::make_unique<sample::DatabaseFile>(path);
  } catch (const ff::Error& e) {
    if (e.code() == ff::kErrCannotOpen) throw Failure("not a Zelvan database: " + path);
    throw Failure(e.what());
  }
}

std::vector<std::string> ExistingDatabase::Tables() {
  std::vector<std::string> tables;
  Check(file_->service().ListTables(file_->id(), &tables), "listing the tables");
  return tables;
}

std::string ExistingDatabase::Table(const std::string& name) {
  for (const std::string& table : Tables())
    if (SameIgnoringCase(table, name)) return table;
  throw Failure("no such table: " + name);
}

ff::DataDictionary ExistingDatabase::Dictionary(const std::string& table) {
  std::string stream;
  Check(file_->service().GetDictionary(file_->id(), table, &stream), "reading the dictionary of " + table);
  try {
    return ff::DataDictionary::Decode(stream);
  } catch (const ff::Error& e) {
    throw Failure("the dictionary of " + table + " is damaged");
  }
}

std::int64_t ExistingDatabase::RowCount(const std::string& table) {
  std::int64_t count = 0;
  Check(file_->service().CountRows(file_->id(), table, &count), "counting the rows of " + table);
  return count;
}

std::string ExistingDatabase::Release() {
  const auto tables = Tables();
  const auto owner = std::find_if(tables.begin(), tables.end(),
                                  [](const std::string& t) { return SameIgnoringCase(t, "VLA0000"); });
  if (owner == tables.end()) return {};
  const int field = Dictionary(*owner).FieldIndex("VLA_VER");
  std::vector<ff::Row> rows;
  Check(file_->service().ReadRows(file_->id(), *owner, 0, 1, &rows), "reading " + *owner);
  if (field < 0 || rows.empty()) return {};
  const auto* text = std::get_if<std::string>(&rows.front().values.at(field));
  return text ? *text : std::string();
}

}  // namespace zelvan::db
