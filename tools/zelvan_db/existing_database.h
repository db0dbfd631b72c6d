// An existing database as the operator names it on the command line: a
// file, or an alias served by a zelvan-server. Every refusal is a Failure
// with a one-line reason.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ff/dictionary/dictionary.h"
#include "ff/engine/service.h"

namespace zelvan::db {

// A database file, or `alias` of the server `server` ("NAME@HOST[:PORT]",
// reached over TCP/IP) when `server` is given.
struct Where {
  std::string file{};
  std::string server{}, alias{};
};

class ExistingDatabase {
 public:
  // Refuses a path that is not a file, and a file that is not a Zelvan
  // database; never creates or changes the file.
  explicit ExistingDatabase(const std::string& path);
  // The file, or the served alias (refused when the server cannot be
  // reached or does not serve it).
  explicit ExistingDatabase(const Where& where);
  ~ExistingDatabase();

  ff::Service& service();
  ff::DatabaseId id();
  // Waits for a task of the service; throws ff::Error when it fails.
  void WaitForTask(ff::TaskId task);

  // Table names in catalog order.
  std::vector<std::string> Tables();
  // The catalog's spelling of `name` (found without regard to letter case).
  std::string Table(const std::string& name);
  ff::DataDictionary Dictionary(const std::string& table);
  std::int64_t RowCount(const std::string& table);
  // VLA_VER of the first row of VLA0000; empty when there is none.
  std::string Release();

 private:
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace zelvan::db
