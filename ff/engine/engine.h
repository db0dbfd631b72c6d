// The storage engine: a Service over SQLite database files, with a worker
// thread for restructure tasks.
#pragma once

#include <memory>
#include <string>

#include "ff/engine/server_config.h"
#include "ff/engine/service.h"

namespace ff {

// An engine serving the aliases of `config`. Thread-safe: the network server
// calls it from several threads at once.
std::shared_ptr<Service> CreateEngine(const ServerConfig& config);

// Creates an empty database file (catalog only). Fails when it exists.
int CreateDatabaseFile(const std::string& path);

}  // namespace ff
