// A loadable extension for the sqlite3 shell: fold(text), the database's
// letter-case folding, which the chain's script needs to fill the folded
// copies of case-insensitive key fields (the shell's own lower() folds
// ASCII only). Loaded with `.load PATH`.
#include <sqlite3ext.h>

#include "bench/fold_rule.h"

SQLITE_EXTENSION_INIT1

namespace {

void Fold(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(context);
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const std::string folded =
      zelvan::bench::FoldText(std::string_view(text, sqlite3_value_bytes(argv[0])));
  sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace

extern "C" int sqlite3_extension_init(sqlite3* db, char**, const sqlite3_api_routines* api) {
  SQLITE_EXTENSION_INIT2(api);
  return sqlite3_create_function(db, "fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, Fold,
                                 nullptr, nullptr);
}
