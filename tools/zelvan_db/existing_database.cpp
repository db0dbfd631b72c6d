/*
 * Gives the commands one way into a database, whether it is a local file or an alias behind a
 * server. Open picks the route and fills a Connection; from then on the methods ask that
 * Connection for its service and id and need not know the route. Calls build on each other: Table
 * looks a name up in the list from Tables, and Release goes through Table and Dictionary before it
 * reads a row. An ff::Error thrown while opening or decoding becomes a failed Status here.
 */
#include "tools/zelvan_db/existing_database.h"

#include <algorithm>
#include <filesystem>

#include "ff/client/components.h"
#include "ff/dictionary/result.h"
#include "ff/engine/engine_config.h"
#include "ff/routing/locations.h"
#include "ff/util/text.h"
#include "tools/sample/database_file.h"

namespace zelvan::db {

// The file through an engine of its own, or the alias through the client
// components over TCP/IP.
struct ExistingDatabase::Connection {
  // Set only on the file route; null means that the client components below are in use.
  std::unique_ptr<sample::DatabaseFile> file;
  // The session points to the engine and the database to the session, so this order of declaration
  // matters: destruction runs backwards and ends each one before what it points to.
  ff::CommsEngine engine{"zelvan-db"};
  ff::Session session{&engine, "zelvan-db"};
  ff::Database database{&session, "zelvan-db"};

  // Both accessors test the same pointer, so a service is never paired with the id of the other
  // route.
  ff::Service& service() { return file ? file->service() : database.service(); }
  ff::DatabaseId id() { return file ? file->id() : database.Id(); }
};

ExistingDatabase::ExistingDatabase() : connection_(std::make_unique<Connection>()) {}

// Defined here because deleting through the unique_ptr needs the complete Connection, which the
// header only declares.
ExistingDatabase::~ExistingDatabase() = default;

ff::Status ExistingDatabase::Open(const Where& where, std::unique_ptr<ExistingDatabase>* db) {
  // Kept local until the end, so a failed open leaves *db as it was.
  std::unique_ptr<ExistingDatabase> opened(new ExistingDatabase());
  Connection& connection = *opened->connection_;
  try {
    // A server name wins: the file is not looked at when both are given.
    if (!where.server.empty()) {
      connection.engine.SetProtocol(ff::Protocol::TcpIp);
      connection.engine.SetServerName(where.server);
      connection.database.SetAliasName(where.alias);
      connection.database.Open();
    } else {
      const std::string& path = where.file;
      std::error_code error;
      // A storage URI names no file on disk, so it skips this test. The overload with an
      // error_code reports an unreadable path as no file instead of throwing.
      if (!ff::IsStorageUri(path) && !std::filesystem::is_regular_file(path, error))
        return {ff::kErrCannotOpen, "no such file: " + path};
      try {
        connection.file = std::make_unique<sample::DatabaseFile>(path);
      } catch (const ff::Error& e) {
        // Only this code is reworded; anything else is rethrown to the outer handler, which keeps
        // its code and text.
        if (e.code() == ff::kErrCannotOpen)
          return {ff::kErrCannotOpen, "not a Zelvan database: " + path};
        throw;
      }
    }
  } catch (const ff::Error& e) {
    return ff::Status::FromCode(e.code(), e.what());
  }
  *db = std::move(opened);
  return ff::kOk;
}

ff::Service& ExistingDatabase::service() { return connection_->service(); }

ff::DatabaseId ExistingDatabase::id() { return connection_->id(); }

ff::Status ExistingDatabase::WaitForTask(ff::TaskId task) {
  return sample::WaitForTask(service(), task);
}

ff::Status ExistingDatabase::Tables(std::vector<std::string>* tables) {
  if (ff::Status listed = service().ListTables(id(), tables); !listed.ok())
    return ff::InContext(listed, "listing the tables");
  return ff::kOk;
}

ff::Status ExistingDatabase::Table(const std::string& name, std::string* table) {
  std::vector<std::string> tables;
  if (ff::Status listed = Tables(&tables); !listed.ok()) return listed;
  const auto found = std::find_if(tables.begin(), tables.end(), [&](const std::string& t) {
    return ff::EqualsIgnoringAsciiCase(t, name);
  });
  if (found == tables.end()) return {ff::kErrNoSuchTable, "no such table: " + name};
  *table = *found;
  return ff::kOk;
}

ff::Status ExistingDatabase::Dictionary(const std::string& table, ff::DataDictionary* dict) {
  std::string stream;
  if (ff::Status read = service().GetDictionary(id(), table, &stream); !read.ok())
    return ff::InContext(read, "reading the dictionary of " + table);
  // *dict is assigned only after Decode returns, so a damaged stream does not leave a half-read
  // dictionary in it.
  try {
    *dict = ff::DataDictionary::Decode(stream);
  } catch (const ff::Error&) {
    return {ff::kErrBadDictionary, "the dictionary of " + table + " is damaged"};
  }
  return ff::kOk;
}

ff::Status ExistingDatabase::RowCount(const std::string& table, std::int64_t* count) {
  if (ff::Status counted = service().CountRows(id(), table, count); !counted.ok())
    return ff::InContext(counted, "counting the rows of " + table);
  return ff::kOk;
}

ff::Status ExistingDatabase::Release(std::string* release) {
  // Cleared first, so that kOk with an empty text means there is no release to read: no VLA0000,
  // no VLA_VER field, no row, or a value that is not a string.
  release->clear();
  std::string owner;
  ff::DataDictionary dict;
  if (ff::Status found = Table("VLA0000", &owner); found == ff::kErrNoSuchTable)
    return ff::kOk;
  else if (!found.ok())
    return found;
  if (ff::Status read = Dictionary(owner, &dict); !read.ok()) return read;
  std::vector<ff::Row> rows;
  if (ff::Status read = service().ReadRows(id(), owner, 0, 1, &rows); !read.ok())
    return ff::InContext(read, "reading " + owner);
  const int field = dict.FieldIndex("VLA_VER");
  if (field < 0 || rows.empty()) return ff::kOk;
  if (const auto* text = std::get_if<std::string>(&rows.front().values.at(field))) *release = *text;
  return ff::kOk;
}

}  // namespace zelvan::db
