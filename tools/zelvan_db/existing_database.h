// An existing database as the operator names it on the command line: a
// file, or an alias served by a zelvan-server. Every refusal is a failed
// ff::Status whose message is a one-line reason.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ff/dictionary/dictionary.h"
#include "ff/dictionary/status.h"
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
  // Opens the file (refused when it is not a file or not a Zelvan
  // database; never creates or changes it) or the served alias (refused
  // when the server cannot be reached or does not serve it).
  static ff::Status Open(const Where& where, std::unique_ptr<ExistingDatabase>* db);
  ~ExistingDatabase();

  ff::Service& service();
  ff::DatabaseId id();
  // Waits for a task of the service to end; its failure when it fails.
  ff::Status WaitForTask(ff::TaskId task);

  // Table names in catalog order.
  ff::Status Tables(std::vector<std::string>* tables);
  // The catalog's spelling of `name` (found without regard to letter case).
  ff::Status Table(const std::string& name, std::string* table);
  ff::Status Dictionary(const std::string& table, ff::DataDictionary* dict);
  ff::Status RowCount(const std::string& table, std::int64_t* count);
  // VLA_VER of the first row of VLA0000; empty when there is none.
  ff::Status Release(std::string* release);

 private:
  struct Connection;
  ExistingDatabase();
  std::unique_ptr<Connection> connection_;
};

}  // namespace zelvan::db
