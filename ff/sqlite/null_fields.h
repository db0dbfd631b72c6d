// The fields a connection appended that still hold no value in any row, so
// that filling their folded shadows needs no pass over the table.
#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ff {

// What is known holds only as long as nothing could have written the
// fields: a row written to a table through this connection forgets that
// table's fields, and a commit by any other connection, of this process or
// another, forgets them all. Forgetting too much only costs a pass.
class NullFields {
 public:
  // Watches every row `db` writes from now on, until destroyed.
  explicit NullFields(SQLite::Database& db);
  ~NullFields();
  NullFields(const NullFields&) = delete;
  NullFields& operator=(const NullFields&) = delete;

  // `fields` of `table`, just appended, are NULL in every row.
  void Note(const std::string& table, const std::vector<std::string>& fields);
  // Whether `field` of `table` is known to be NULL in every row.
  bool Known(const std::string& table, const std::string& field);
  // `table` was replaced as a whole: nothing is known of it any more.
  void Forget(std::string_view table);

 private:
  static void OnRowWritten(void* self, int operation, const char* database, const char* table,
                           long long row);  // sqlite3_int64
  // Forgets everything when another connection has committed since the
  // last look; the version seen is kept.
  void CatchUp();
  // A table's name and its fields known to be NULL.
  using Tables = std::vector<std::pair<std::string, std::set<std::string>>>;
  Tables::iterator Entry(std::string_view table);

  SQLite::Database& db_;
  std::int64_t version_ = -1;
  // A few tables at most: looked through on every row written.
  Tables tables_;
};

}  // namespace ff
