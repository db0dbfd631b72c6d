// The engine: sessions over both storages. Each alias is routed once, by
// its value, to the storage that serves it: a PostgreSQL URI to ff/pg, a
// file path to ff/sqlite. Restructure tasks run on worker threads (side by
// side across databases, in order within one).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ff/engine/engine_config.h"
#include "ff/engine/service.h"

namespace ff {

struct EngineState;

// A handle of one engine, serving the aliases of its configuration; copies
// share the engine. Thread-safe: the network server calls it from several
// threads at once.
class Engine {
 public:
  explicit Engine(const EngineConfig& config, EngineOptions options = {});

  // A new session. Sessions share the databases and tasks; each has its own
  // units of work and press holds. A session keeps the engine alive.
  std::shared_ptr<Service> NewSession() const;

  // Serves `aliases` (alias -> absolute path or URI) from now on: open
  // databases stay open; a removed alias refuses new opens.
  void ReplaceAliases(std::map<std::string, std::string> aliases) const;

  // For a server that stops: the database files' backups end. One being
  // written stops at its next step, or before it takes its name, and
  // leaves nothing behind; it and every later one answer kErrStopping.
  void StopBackups() const;

 private:
  std::shared_ptr<EngineState> state_;
};

// A first session of a new engine over `config`.
std::shared_ptr<Service> CreateEngine(const EngineConfig& config, EngineOptions options = {});

// Creates an empty database file (catalog only). Fails when it exists. A
// PostgreSQL URI gets the catalog in the schema it selects instead.
Status CreateDatabaseFile(const std::string& location);

// Removes a database: a file with its journal files, or in the schema a
// PostgreSQL URI selects the catalog, the history and the tables the
// catalog lists (nothing else of the schema), in one transaction and
// refused with kErrPressHeld while a press holds it.
Status RemoveDatabase(const std::string& location);

}  // namespace ff
