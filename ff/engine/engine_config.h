// What an engine serves: its name, the aliases and where backups go. The
// server's configuration file adds the network's settings to it.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ff {

// An alias value naming a PostgreSQL database (a libpq URI) rather than a file.
inline bool IsStorageUri(std::string_view value) {
  return value.starts_with("postgresql://") || value.starts_with("postgres://");
}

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

}  // namespace ff
