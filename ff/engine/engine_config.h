// What an engine serves: its name, the aliases and where backups go. The
// server's configuration file adds the network's settings to it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

namespace ff {

struct EngineConfig {
  std::string name = "ACC";
  // alias -> absolute file path, or a PostgreSQL URI as written
  std::map<std::string, std::string> aliases;
  std::string folder;  // of the configuration file (empty when made in code)
  // Backups: an absolute folder, or empty for "backups" beside each
  // database; how many of each database are kept after a successful press.
  std::string backupDir;
  int keepBackups = 3;
};

// The value `alias` maps to: the exact key, else one equal to it but for
// ASCII letter case (aliases are INI keys); nullptr when none.
const std::string* FindAliasValue(const std::map<std::string, std::string>& aliases,
                                  const std::string& alias);

// Faults the tests arm inside the storages (FaultInjectingService). Only an
// engine given them in its options has them.
struct EngineHooks {
  // The next restructure by full copy, of either storage, fails half-way.
  std::atomic<bool> copyFault{false};
  // The next backup of a database file waits half-way, its partial file
  // written, until the backups stop.
  std::atomic<bool> backupHold{false};
};

struct EngineOptions {
  // A server claims each file it serves exclusively, from its start (or a
  // file's first use, when it could not be claimed then); single-user
  // programs share theirs, and are refused a file a server serves.
  bool serves = false;
  // Test hooks; none in a program's engine.
  std::shared_ptr<EngineHooks> hooks;
};

}  // namespace ff
