// A small page cache on a connection while it walks every page of its
// file once (a check, a copy).
#pragma once

#include <SQLiteCpp/Database.h>

#include <string>

namespace ff {

// The pages read go round in memory the processor keeps close, where the
// connection's usual cache would spread them over many megabytes: a walk
// reads each page once, so a larger cache buys nothing. The usual size
// comes back however the walk ends.
class WalkingCache {
 public:
  explicit WalkingCache(SQLite::Database& db)
      : db_(db), usual_(db.execAndGet("PRAGMA cache_size").getInt()) {
    db_.exec("PRAGMA cache_size = -512");
  }
  ~WalkingCache() { db_.tryExec("PRAGMA cache_size = " + std::to_string(usual_)); }
  WalkingCache(const WalkingCache&) = delete;
  WalkingCache& operator=(const WalkingCache&) = delete;

 private:
  SQLite::Database& db_;
  const int usual_;
};

}  // namespace ff
