// Runs engine work and turns whatever it throws into a Status; the work
// returns a result code or a Status.
#pragma once

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <exception>
#include <type_traits>

#include "ff/dictionary/result.h"
#include "ff/dictionary/status.h"
#include "ff/engine/sql_functions.h"

namespace ff {

template <typename Work>
Status Guarded(Work&& work) {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<Work>, Status>)
      return work();
    else
      return Status::FromCode(work());
  } catch (const Error& e) {
    return Status::FromCode(e.code(), e.what());
  } catch (const SQLite::Exception& e) {
    if (const int result = ResultFromSqlMessage(e.what()))
      return Status::FromCode(result, e.what());
    switch (e.getErrorCode() & 0xff) {
      case SQLITE_CONSTRAINT: return {kErrUnique, e.what()};
      case SQLITE_FULL: return {kErrDiskFull, e.what()};
      case SQLITE_BUSY: return {kErrInUse, e.what()};
      default: return {kErrIo, e.what()};
    }
  } catch (const std::exception& e) {
    return {kErrUnknown, e.what()};
  }
}

}  // namespace ff
