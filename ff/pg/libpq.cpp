/*
 * Opens libpq at run time and keeps a table of its function pointers for the rest of the process.
 * Pq is the one way in: its first call runs Load, which looks each name up through Find and
 * returns either a full table or the first reason it is not usable. Later calls reuse that
 * outcome.
 */
#include "ff/pg/libpq.h"

#include <dlfcn.h>

#include <string>

#include "ff/pg/pg_connection.h"

namespace ff::pg {
namespace {

constexpr const char* kLibrary = "libpq.so.5";

struct Loaded {
  LibPq functions{};
  std::string failure;  // empty once every function is found
};

template <typename Function>
void Find(void* library, const char* name, Function* function, std::string* failure) {
  *function = reinterpret_cast<Function>(dlsym(library, name));
  // Only the first missing name is kept; the lookups after it still run but leave the message
  // alone.
  if (!*function && failure->empty()) failure->assign(std::string(kLibrary) + " has no " + name);
}

Loaded Load() {
  Loaded loaded;
  // Kept loaded for the rest of the process.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    loaded.failure = "cannot load the PostgreSQL client library: " +
                     std::string(why ? why : kLibrary);
    return loaded;
  }
  LibPq& f = loaded.functions;
  std::string& failure = loaded.failure;
#define FF_PQ_FIND(name) Find(library, #name, &f.name, &failure)
  FF_PQ_FIND(PQcancel);
  FF_PQ_FIND(PQclear);
  FF_PQ_FIND(PQcmdTuples);
  FF_PQ_FIND(PQconnectdb);
  FF_PQ_FIND(PQconninfoFree);
  FF_PQ_FIND(PQconninfoParse);
  FF_PQ_FIND(PQerrorMessage);
  FF_PQ_FIND(PQexec);
  FF_PQ_FIND(PQexecParams);
  FF_PQ_FIND(PQfinish);
  FF_PQ_FIND(PQfreeCancel);
  FF_PQ_FIND(PQfreemem);
  FF_PQ_FIND(PQgetCancel);
  FF_PQ_FIND(PQgetResult);
  FF_PQ_FIND(PQgetisnull);
  FF_PQ_FIND(PQgetlength);
  FF_PQ_FIND(PQgetvalue);
  FF_PQ_FIND(PQnfields);
  FF_PQ_FIND(PQntuples);
  FF_PQ_FIND(PQputCopyData);
  FF_PQ_FIND(PQputCopyEnd);
  FF_PQ_FIND(PQresultErrorField);
  FF_PQ_FIND(PQresultErrorMessage);
  FF_PQ_FIND(PQresultStatus);
  FF_PQ_FIND(PQserverVersion);
  FF_PQ_FIND(PQsetNoticeProcessor);
  FF_PQ_FIND(PQstatus);
  FF_PQ_FIND(PQtransactionStatus);
#undef FF_PQ_FIND
  return loaded;
}

}  // namespace

const LibPq& Pq() {
  // Load reports a failure in its result instead of throwing: a static whose initializer throws is
  // initialized again on the next call, while this one keeps the failure and repeats it.
  static const Loaded loaded = Load();
  if (!loaded.failure.empty()) throw PgError("", loaded.failure);
  return loaded.functions;
}

}  // namespace ff::pg
