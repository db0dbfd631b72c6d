/*
 * Keeps a per-table list of columns known to be all NULL, and discards entries once a write may
 * have outdated them. Inserts and updates on this connection arrive through SQLite's update hook,
 * while foreign commits are noticed by polling data_version in Note and Known.
 */
#include "ff/sqlite/null_fields.h"

#include <sqlite3.h>

#include <algorithm>

namespace ff {

NullFields::NullFields(SQLite::Database& db) : db_(db) {
  // A connection has one update hook, so this replaces any earlier one; db must outlive this
  // object.
  sqlite3_update_hook(db_.getHandle(), &NullFields::OnRowWritten, this);
}

NullFields::~NullFields() { sqlite3_update_hook(db_.getHandle(), nullptr, nullptr); }

void NullFields::OnRowWritten(void* self, int operation, const char*, const char* table,
                              long long) {
  // Runs inside a write, where SQLite forbids using the connection, so no CatchUp here.
  auto& fields = *static_cast<NullFields*>(self);
  // A deleted row takes no value in.
  if (!fields.tables_.empty() && operation != SQLITE_DELETE) fields.Forget(table);
}

NullFields::Tables::iterator NullFields::Entry(std::string_view table) {
  // SQLite's own rule for names: letter case of ASCII letters aside.
  return std::find_if(tables_.begin(), tables_.end(), [&](const auto& entry) {
    // Sizes first: comparing three characters alone would match "Tab" with "Table".
    return entry.first.size() == table.size() &&
           sqlite3_strnicmp(entry.first.data(), table.data(), static_cast<int>(table.size())) == 0;
  });
}

void NullFields::CatchUp() {
  // This connection's own commits leave data_version unchanged.
  const std::int64_t version = db_.execAndGet("PRAGMA data_version").getInt64();
  if (version != version_) tables_.clear();
  version_ = version;
}

void NullFields::Note(const std::string& table, const std::vector<std::string>& fields) {
  if (fields.empty()) return;
  // Must precede the insert, or the next CatchUp could clear the new entry.
  CatchUp();
  auto entry = Entry(table);
  if (entry == tables_.end()) entry = tables_.insert(tables_.end(), {table, {}});
  entry->second.insert(fields.begin(), fields.end());
}

bool NullFields::Known(const std::string& table, const std::string& field) {
  if (tables_.empty()) return false;
  CatchUp();
  const auto entry = Entry(table);
  return entry != tables_.end() && entry->second.count(field) > 0;
}

void NullFields::Forget(std::string_view table) {
  if (auto entry = Entry(table); entry != tables_.end()) tables_.erase(entry);
}

}  // namespace ff
