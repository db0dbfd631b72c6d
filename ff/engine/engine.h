// The storage engine: a Service over SQLite database files, with worker
// threads for restructure tasks (side by side across databases, in order
// within one).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ff/engine/engine_config.h"
#include "ff/engine/service.h"

namespace ff {

// Version of the database file format, kept in each file's user_version;
// a file of another version is not opened.
inline constexpr int kFormatVersion = 1;

struct EngineOptions {
  // A server claims each file it serves exclusively, from its start (or a
  // file's first use, when it could not be claimed then); single-user
  // programs share theirs, and are refused a file a server serves.
  bool serves = false;
};

// An engine serving the aliases of `config`, and a first session of it.
// Thread-safe: the network server calls it from several threads at once.
std::shared_ptr<Service> CreateEngine(const EngineConfig& config, EngineOptions options = {});

// Another session of the engine behind `session` (made by CreateEngine or
// NewSession); nullptr for any other service. Sessions share the files and
// tasks; each has its own units of work and press holds.
std::shared_ptr<Service> NewSession(const Service& session);

// Makes the engine behind `session` serve `aliases` (alias -> absolute
// path) from now on: open databases stay open; a removed alias refuses new
// opens. False for a service that is not an engine session.
bool ReplaceAliases(const Service& session, std::map<std::string, std::string> aliases);

// Creates an empty database file (catalog only). Fails when it exists. A
// PostgreSQL URI gets the catalog in the schema it selects instead.
Status CreateDatabaseFile(const std::string& path);

// Removes a database: a file with its journal files, or in the schema a
// PostgreSQL URI selects the catalog, the history and the tables the
// catalog lists (nothing else of the schema), in one transaction and
// refused with kErrPressHeld while a press holds it.
Status RemoveDatabase(const std::string& path);

// Test hook (see fault_injection.h): the next restructure by full copy of
// the engine behind `session` fails half-way with kErrInjectedFault. False
// for a service that is not an engine session.
bool ArmCopyFault(const Service& session);

// For a server that stops: the database files' backups of the engine behind
// `session` end. One being written stops at its next step, or before it
// takes its name, and leaves nothing behind; it and every later one answer
// kErrStopping. False for a service that is not an engine session.
bool StopBackups(const Service& session);

// Test hook (see fault_injection.h): the next backup of a database file of
// the engine behind `session` waits half-way, its partial file written,
// until StopBackups. False for a service that is not an engine session.
bool ArmBackupHold(const Service& session);

}  // namespace ff
