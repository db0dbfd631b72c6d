// zelvan-server.ini: the server's name, listen address and aliases.
#pragma once

#include <map>
#include <string>

namespace ff {

struct ServerConfig {
  std::string name = "ACC";
  std::string listen = "127.0.0.1";
  int port = 0;                                 // 0: the protocol's default
  std::map<std::string, std::string> aliases;   // alias -> absolute file path
  // Backups: an absolute folder, or empty for "backups" beside each
  // database; how many of each database are kept after a successful press.
  std::string backupDir;
  int keepBackups = 3;
};

// Reads the file. Relative alias paths count from the file's own folder.
// Returns false (and leaves *config untouched) when the file cannot be read.
bool LoadServerConfig(const std::string& path, ServerConfig* config, std::string* error);

}  // namespace ff
