// The commands of zelvan-db. Each writes its report to `out`; for bad input
// it fails before it changes anything, with a one-line reason as the
// Status's message.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "ff/dictionary/status.h"
#include "tools/zelvan_db/existing_database.h"

namespace zelvan::db {

struct CreateArgs {
  std::string file;
  std::string release = "4.00";
  std::int64_t rows = 100;
  std::string store = "0001";
  bool force = false;
};

struct VerifyArgs {
  Where where;
  bool json = false;
  bool full = false;  // the full integrity check instead of the press's
  std::string store;  // empty: the store whose tables the file holds
};

// How `rows` writes a table: tab-separated text with escapes, JSON, CSV.
enum class RowFormat { Text, Json, Csv };

struct AddFieldArgs {
  std::string file, table, name, type;
  int size = 0;
};

ff::Status Create(const CreateArgs& args, std::ostream& out);
ff::Status Info(const Where& where, bool json, std::ostream& out);
ff::Status Schema(const std::string& file, const std::string& table, bool json,
                  std::ostream& out);
ff::Status Rows(const std::string& file, const std::string& table, RowFormat format,
                std::ostream& out);
ff::Status AddField(const AddFieldArgs& args, std::ostream& out);
// `*clean` tells whether the database holds everything the chain adds.
// Each difference is a line (or an object in JSON), then a summary line.
ff::Status Verify(const VerifyArgs& args, std::ostream& out, bool* clean);

// The press history, oldest first: a line per step, or with `json` an array
// of objects that carry the steps' log lines too.
ff::Status History(const Where& where, bool json, std::ostream& out);
// The release, the steps pending from it, the last press in the history and
// the press that holds the database now, if any.
ff::Status PressState(const Where& where, bool json, std::ostream& out);
// Replaces `file` with a copy of `backup` once that copy has passed as a
// Zelvan database and its integrity check; refused while a press, a server
// or any other program holds `file`.
ff::Status Restore(const std::string& backup, const std::string& file, std::ostream& out);

}  // namespace zelvan::db
