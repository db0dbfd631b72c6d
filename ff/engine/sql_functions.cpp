/*
 * Gives SQL statements on a SQLite connection the engine's own rules: ff_fold folds letter case,
 * ff_convert carries a stored value from one field type to another, and ff_keysum sums row hashes
 * over a group. SQLite passes a function's failure on as message text, so Convert writes its
 * result code behind kResultTag and ResultFromSqlMessage reads it back. RegisterSqlFunctions has
 * to run on a connection before its statements can use these names.
 */
#include "ff/engine/sql_functions.h"

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

#include "ff/dictionary/dictionary.h"
#include "ff/engine/text_fold.h"
#include "ff/engine/value_rules.h"

namespace ff {
namespace {

constexpr std::string_view kResultTag = "ff-result:";

// The text call must come before the bytes call, which then counts the converted text. The view
// points into SQLite's memory, so it must not outlive the function call. NULL gives an empty view.
std::string_view TextOf(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v)))
           : std::string_view();
}

// Blobs take the default branch and come out as strings.
Value ValueOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return sqlite3_value_double(v);
    case SQLITE_NULL: return std::monostate{};
    default: return std::string(TextOf(v));
  }
}

// SQLITE_TRANSIENT makes SQLite copy the text, as the Value is gone once the calling function
// returns.
void SetResult(sqlite3_context* ctx, const Value& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) sqlite3_result_int64(ctx, *i);
  else if (const auto* d = std::get_if<double>(&v)) sqlite3_result_double(ctx, *d);
  else if (const auto* s = std::get_if<std::string>(&v))
    sqlite3_result_text(ctx, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
  else sqlite3_result_null(ctx);
}

void Fold(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // NULL stays NULL; TextOf alone would turn it into empty text.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  const std::string folded = FoldCase(TextOf(argv[0]));
  sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// Takes the stored value, the old type, the new type and the new units, with both types as
// FieldType integers.
void Convert(sqlite3_context* ctx, int, sqlite3_value** argv) {
  FieldDescriptor oldField, newField;
  oldField.type = static_cast<FieldType>(sqlite3_value_int(argv[1]));
  newField.type = static_cast<FieldType>(sqlite3_value_int(argv[2]));
  newField.units = sqlite3_value_int(argv[3]);
  Value stored;
  const Status result = ToStored(newField, FromStored(oldField, ValueOf(argv[0])), &stored);
  if (!result.ok()) {
    // A result code of 12 becomes the message "ff-result:12".
    const std::string message = std::string(kResultTag) + std::to_string(result.code());
    return sqlite3_result_error(ctx, message.c_str(), -1);
  }
  SetResult(ctx, stored);
}

// 64-bit FNV-1a over the bytes, then a final mix (splitmix64) so that the
// sum of many hashes stays spread.
struct KeyHash {
  std::uint64_t state = 0xcbf29ce484222325ull;
  void Add(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) state = (state ^ p[i]) * 0x100000001b3ull;
  }
  std::uint64_t Final() const {
    std::uint64_t z = state + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
};

// Hashes one row and adds it to the group's sum. Addition wraps at 64 bits and ignores order, so
// the same rows give the same sum in any sequence, and a repeated row counts each time.
void KeySumStep(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // SQLite zeroes this memory on the first call for a group and returns the same block afterwards,
  // so the sum starts at 0.
  auto* sum = static_cast<std::uint64_t*>(sqlite3_aggregate_context(ctx, sizeof(std::uint64_t)));
  if (!sum) return sqlite3_result_error_nomem(ctx);
  KeyHash hash;
  for (int i = 0; i < argc; ++i) {
    const unsigned char type = static_cast<unsigned char>(sqlite3_value_type(argv[i]));
    // The type goes in first, so integer 1 and real 1.0 hash different bytes, and NULL still
    // leaves a mark.
    hash.Add(&type, 1);
    switch (type) {
      case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_value_int64(argv[i]);
        hash.Add(&value, sizeof value);
        break;
      }
      case SQLITE_FLOAT: {
        const double value = sqlite3_value_double(argv[i]);
        hash.Add(&value, sizeof value);
        break;
      }
      case SQLITE_NULL: break;
      default: {  // text and blobs: their bytes, and their length
        const void* bytes = sqlite3_value_blob(argv[i]);
        const int size = sqlite3_value_bytes(argv[i]);
        // The length goes ahead of the bytes, so that ('ab', 'c') and ('a', 'bc') do not feed the
        // same bytes.
        hash.Add(&size, sizeof size);
        if (bytes) hash.Add(bytes, static_cast<std::size_t>(size));
      }
    }
  }
  *sum += hash.Final();
}

void KeySumFinal(sqlite3_context* ctx) {
  // Size 0 allocates nothing, so the pointer is null when no row was stepped, and the result is 0.
  // A sum above the signed range comes out negative.
  auto* sum = static_cast<std::uint64_t*>(sqlite3_aggregate_context(ctx, 0));
  sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(sum ? *sum : 0));
}

}  // namespace

void RegisterSqlFunctions(SQLite::Database& db) {
  // Deterministic means equal arguments must give equal results, which SQLite relies on when it
  // reuses a result or indexes an expression.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  sqlite3_create_function_v2(db.getHandle(), "ff_fold", 1, flags, nullptr, Fold, nullptr,
                             nullptr, nullptr);
  sqlite3_create_function_v2(db.getHandle(), "ff_convert", 4, flags, nullptr, Convert, nullptr,
                             nullptr, nullptr);
  // The -1 accepts any number of arguments, so a key of several columns can be summed.
  sqlite3_create_function_v2(db.getHandle(), "ff_keysum", -1, flags, nullptr, nullptr,
                             KeySumStep, KeySumFinal, nullptr);
}

// The tag is searched for anywhere, as other text may stand before it. 0 means that no tag was
// found.
int ResultFromSqlMessage(const std::string& message) {
  const auto at = message.find(kResultTag);
  if (at == std::string::npos) return 0;
  return std::atoi(message.c_str() + at + kResultTag.size());
}

}  // namespace ff
