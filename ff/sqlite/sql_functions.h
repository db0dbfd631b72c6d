// SQL functions the engine's own statements use (never stored in the
// schema, so the file stays readable without them).
//   ff_fold(text)                          FoldCase
//   ff_convert(value, oldType, newType, newUnits)
//       the value of an old column as the new field stores it; fails the
//       statement with "ff-result:<code>" when it cannot be converted.
#pragma once

#include <SQLiteCpp/Database.h>

#include <string>

#include "ff/engine/value.h"

namespace ff {

void RegisterSqlFunctions(SQLite::Database& db);

// The engine result carried by a failed statement's message, or 0.
int ResultFromSqlMessage(const std::string& message);

}  // namespace ff
