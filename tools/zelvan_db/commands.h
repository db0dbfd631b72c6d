// The commands of zelvan-db. Each writes its report to `out` and throws
// Failure (a one-line reason) for bad input, before it changes anything.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tools/zelvan_db/existing_database.h"

namespace zelvan::db {

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CreateArgs {
  std::string file;
  std::string release = "4.00";
  std::int64_t rows = 100;
  std::string store = "0001";
  bool force = false;
};

struct VerifyArgs {
  std::string file;
  bool json = false;
  std::string store;  // empty: the store whose tables the file holds
};

// How `rows` writes a table: tab-separated text with escapes, JSON, CSV.
enum class RowFormat { Text, Json, Csv };

struct AddFieldArgs {
  std::string file, table, name, type;
  int size = 0;
};

void Create(const CreateArgs& args, std::ostream& out);
void Info(const std::string& file, bool json, std::ostream& out);
void Schema(const std::string& file, const std::string& table, bool json, std::ostream& out);
void Rows(const std::string& file, const std::string& table, RowFormat format, std::ostream& out);
void AddField(const AddFieldArgs& args, std::ostream& out);
// Returns true when the database holds everything the chain adds. Each
// difference is a line (or an object in JSON), then a summary line.
bool Verify(const VerifyArgs& args, std::ostream& out);

// The press history, oldest first: a line per step, or with `json` an array
// of objects that carry the steps' log lines too.
void History(const Where& where, bool json, std::ostream& out);
// The release, the steps pending from it, the last press in the history and
// the press that holds the database now, if any.
void Status(const Where& where, bool json, std::ostream& out);
// Replaces `file` with a copy of `backup` once that copy has passed as a
// Zelvan database and its integrity check; refused while a press, a server
// or any other program holds `file`.
void Restore(const std::string& backup, const std::string& file, std::ostream& out);

}  // namespace zelvan::db
