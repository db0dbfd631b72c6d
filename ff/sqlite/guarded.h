// Runs work of the SQLite storage and turns whatever it throws into a
// Status; the work returns a result code or a Status.
#pragma once

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <utility>

#include "ff/dictionary/result.h"
#include "ff/dictionary/status.h"
#include "ff/engine/status_guard.h"
#include "ff/sqlite/sql_functions.h"

namespace ff {

// A failure of SQLite as a Status: a value rule's refusal keeps its code.
inline Status StatusOfSqlite(const SQLite::Exception& e) {
  if (const int result = ResultFromSqlMessage(e.what())) return Status::FromCode(result, e.what());
  switch (e.getErrorCode() & 0xff) {
    case SQLITE_CONSTRAINT: return {kErrUnique, e.what()};
    case SQLITE_FULL: return {kErrDiskFull, e.what()};
    case SQLITE_BUSY: return {kErrInUse, e.what()};
    default: return {kErrIo, e.what()};
  }
}

template <typename Work>
Status Guarded(Work&& work) {
  return GuardedBy<SQLite::Exception>(std::forward<Work>(work), StatusOfSqlite);
}

}  // namespace ff
