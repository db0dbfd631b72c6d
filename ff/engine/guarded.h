// Runs engine work and turns whatever it throws into a result code.
#pragma once

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <exception>

#include "ff/dictionary/result.h"
#include "ff/engine/sql_functions.h"

namespace ff {

template <typename Work>
int Guarded(Work&& work) {
  try {
    return work();
  } catch (const Error& e) {
    return e.code();
  } catch (const SQLite::Exception& e) {
    if (const int result = ResultFromSqlMessage(e.what())) return result;
    switch (e.getErrorCode() & 0xff) {
      case SQLITE_CONSTRAINT: return kErrUnique;
      case SQLITE_FULL: return kErrDiskFull;
      case SQLITE_BUSY: return kErrInUse;
      default: return kErrIo;
    }
  } catch (const std::exception&) {
    return kErrUnknown;
  }
}

}  // namespace ff
