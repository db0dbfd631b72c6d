/*
 * Makes text folding and field conversion callable from SQL, so statements apply the same C++
 * rules as the row code. Values are translated from SQLite's types to Value and back. A failed
 * conversion can leave SQLite only as an error message, so the engine's code travels inside that
 * text behind a tag, and ResultFromSqlMessage reads it out again.
 */
#include "ff/sqlite/sql_functions.h"

#include <sqlite3.h>

#include <string_view>

#include "ff/dictionary/dictionary.h"
#include "ff/engine/text_fold.h"
#include "ff/engine/value_rules.h"

namespace ff {
namespace {

constexpr std::string_view kResultTag = "ff-result:";

std::string_view TextOf(sqlite3_value* v) {
  // The text call comes first because it may convert the value, and the byte count must describe
  // the converted form. The view points into SQLite's memory and must not outlive the function
  // call.
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

Value ValueOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_NULL: return std::monostate{};
    default: return std::string(TextOf(v));
  }
}

// SQLITE_TRANSIENT makes SQLite copy the text, since the string is gone once the caller returns.
void SetResult(sqlite3_context* ctx, const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) sqlite3_result_int64(ctx, *i);
  else if (const auto* d = std::get_if<double>(&v)) sqlite3_result_double(ctx, *d);
  else if (const auto* s = std::get_if<std::string>(&v))
    sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  else sqlite3_result_null(ctx);
}

void Fold(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // Null stays null instead of folding to an empty string.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const std::string folded = FoldCase(TextOf(argv[0]));
  sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

void Convert(sqlite3_context* ctx, int, sqlite3_value** argv) {
  FieldDescriptor oldField, newField;
  oldField.type = static_cast<FieldType>(sqlite3_value_int(argv[1]));
  newField.type = static_cast<FieldType>(sqlite3_value_int(argv[2]));
  newField.units = sqlite3_value_int(argv[3]);
  Value stored;
  // Goes through the logical value: decoded by the old type, then encoded for the new type and
  // units.
  const Status result = ToStored(newField, FromStored(oldField, ValueOf(argv[0])), &stored);
  if (!result.ok()) {
    const std::string message = std::string(kResultTag) + std::to_string(result.code());
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  SetResult(ctx, stored);
}

}  // namespace

void RegisterSqlFunctions(SQLite::Database& db) {
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  sqlite3_create_function_v2(db.getHandle(), "ff_fold", 1, flags, nullptr, Fold, nullptr,
                             nullptr, nullptr);
  sqlite3_create_function_v2(db.getHandle(), "ff_convert", 4, flags, nullptr, Convert, nullptr,
                             nullptr, nullptr);
}

int ResultFromSqlMessage(const std::string& message) {
  // The tag is searched for anywhere, so text around it does no harm: "ff-result:12" yields 12, as
  // atoi stops at the first non-digit.
  const auto at = message.find(kResultTag);
  if (at == std::string::npos) return 0;
  return std::atoi(message.c_str() + at + kResultTag.size());
}

}  // namespace ff
