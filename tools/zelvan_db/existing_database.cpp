#include "tools/zelvan_db/existing_database.h"

#include <algorithm>
#include <filesystem>

#include "ff/client/components.h"
#include "ff/dictionary/result.h"
#include "ff/util/text.h"
#include "tools/sample/database_file.h"
#include "tools/zelvan_db/commands.h"
#include "ff/engine/server_config.h"

namespace zelvan::db {
namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return ff::EqualsIgnoringAsciiCase(a, b);
}

void Require(const ff::Status& status, const std::string& what) {
  if (!status.ok()) throw Failure(what + ": " + ff::ResultText(status.code()));
}

}  // namespace

// The file through an engine of its own, or the alias through the client
// components over TCP/IP.
struct ExistingDatabase::Connection {
  std::unique_ptr<sample::DatabaseFile> file;
  ff::CommsEngine engine{"zelvan-db"};
  ff::Session session{&engine, "zelvan-db"};
  ff::Database database{&session, "zelvan-db"};

  ff::Service& service() { return file ? file->service() : database.service(); }
  ff::DatabaseId id() { return file ? file->id() : database.Id(); }
};

ExistingDatabase::ExistingDatabase(const std::string& path) : ExistingDatabase(Where{.file = path}) {}

ExistingDatabase::ExistingDatabase(const Where& where)
    : connection_(std::make_unique<Connection>()) {
  if (!where.server.empty()) {
    connection_->engine.SetProtocol(ff::Protocol::TcpIp);
    connection_->engine.SetServerName(where.server);
    connection_->database.SetAliasName(where.alias);
    try {
      connection_->database.Open();
    } catch (const ff::Error& e) {
      throw Failure(e.what());
    }
    return;
  }
  const std::string& path = where.file;
  std::error_code error;
  if (!ff::IsStorageUri(path) && !std::filesystem::is_regular_file(path, error))
    throw Failure("no such file: " + path);
  try {
    connection_->file = std::make_unique<sample::DatabaseFile>(path);
  } catch (const ff::Error& e) {
    if (e.code() == ff::kErrCannotOpen) throw Failure("not a Zelvan database: " + path);
    throw Failure(e.what());
  }
}

ExistingDatabase::~ExistingDatabase() = default;

ff::Service& ExistingDatabase::service() { return connection_->service(); }

ff::DatabaseId ExistingDatabase::id() { return connection_->id(); }

void ExistingDatabase::WaitForTask(ff::TaskId task) { sample::WaitForTask(service(), task); }

std::vector<std::string> ExistingDatabase::Tables() {
  std::vector<std::string> tables;
  Require(service().ListTables(id(), &tables), "listing the tables");
  return tables;
}

std::string ExistingDatabase::Table(const std::string& name) {
  for (const std::string& table : Tables())
    if (SameIgnoringCase(table, name)) return table;
  throw Failure("no such table: " + name);
}

ff::DataDictionary ExistingDatabase::Dictionary(const std::string& table) {
  std::string stream;
  Require(service().GetDictionary(id(), table, &stream), "reading the dictionary of " + table);
  try {
    return ff::DataDictionary::Decode(stream);
  } catch (const ff::Error& e) {
    throw Failure("the dictionary of " + table + " is damaged");
  }
}

std::int64_t ExistingDatabase::RowCount(const std::string& table) {
  std::int64_t count = 0;
  Require(service().CountRows(id(), table, &count), "counting the rows of " + table);
  return count;
}

std::string ExistingDatabase::Release() {
  const auto tables = Tables();
  const auto owner = std::find_if(tables.begin(), tables.end(),
                                  [](const std::string& t) { return SameIgnoringCase(t, "VLA0000"); });
  if (owner == tables.end()) return {};
  const int field = Dictionary(*owner).FieldIndex("VLA_VER");
  std::vector<ff::Row> rows;
  Require(service().ReadRows(id(), *owner, 0, 1, &rows), "reading " + *owner);
  if (field < 0 || rows.empty()) return {};
  const auto* text = std::get_if<std::string>(&rows.front().values.at(field));
  return text ? *text : std::string();
}

}  // namespace zelvan::db
