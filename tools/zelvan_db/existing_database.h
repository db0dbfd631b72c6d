// An existing database file as the operator names it on the command line:
// every refusal is a Failure with a one-line reason.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ff/dictionary/dictionary.h"
#include "tools/sample/database_file.h"

namespace zelvan::db {

class ExistingDatabase {
 public:
  // Refuses a path that is not a file, and a file that is not a Zelvan
  // database; never creates or changes the file.
  explicit ExistingDatabase(const std::string& path);

  sample::DatabaseFile& file() { return *file_; }

  // Table names in catalog order.
  std::vector<std::string> Tables();
  // The catalog's spelling of `name` (found without regard to letter case).
  std::string Table(const std::string& name);
  ff::DataDictionary Dictionary(const std::string& table);
  std::int64_t RowCount(const std::string& table);
  // VLA_VER of the first row of VLA0000; empty when there is none.
  std::string Release();

 private:
  std::unique_ptr<sample::DatabaseFile> file_;
};

}  // namespace zelvan::db
