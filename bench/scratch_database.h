// A new database file for a benchmark, open in an engine of this process.
#pragma once

#include <memory>
#include <string>

#include "ff/dictionary/result.h"
#include "ff/routing/engine.h"

namespace bench {

// Creates the file at `path` and opens it; *db is its database id.
inline std::shared_ptr<ff::Service> CreateScratchDatabase(const std::string& path,
                                                          ff::DatabaseId* db) {
  ff::Check(ff::CreateDatabaseFile(path), path);
  ff::EngineConfig config;
  config.aliases["db"] = path;
  auto engine = ff::CreateEngine(config);
  ff::Check(engine->OpenDatabase("db", db), "open " + path);
  return engine;
}

}  // namespace bench
