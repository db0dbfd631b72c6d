// Runs storage work and turns whatever it throws into a Status, for every
// storage: the work returns a Status or a result code; an ff::Error keeps
// its code, the storage's own exception is mapped by the storage, and any
// other exception is kErrUnknown. The exception's text is the message.
#pragma once

#include <exception>
#include <type_traits>

#include "ff/dictionary/result.h"
#include "ff/dictionary/status.h"

namespace ff {

template <typename StorageError, typename Work, typename MapStorageError>
Status GuardedBy(Work&& work, MapStorageError&& map) {
  try {
    if constexpr (std::is_same_v<std::invoke_result_t<Work>, Status>)
      return work();
    else
      return Status::FromCode(work());
  } catch (const Error& e) {
    return Status::FromCode(e.code(), e.what());
  } catch (const StorageError& e) {
    return map(e);
  } catch (const std::exception& e) {
    return {kErrUnknown, e.what()};
  }
}

}  // namespace ff
