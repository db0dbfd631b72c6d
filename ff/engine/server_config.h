// zelvan-server.ini: the server's name, listen address and aliases.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ff/dictionary/status.h"
#include "ff/proto/protocol.h"

namespace ff {

// An alias value naming a PostgreSQL database (a libpq URI) rather than a file.
inline bool IsStorageUri(std::string_view value) {
  return value.starts_with("postgresql://") || value.starts_with("postgres://");
}

struct ServerConfig {
  std::string name = "ACC";
  std::string listen = "127.0.0.1";
  int port = -1;                                // -1: the protocol's default; 0: a free port
  // alias -> absolute file path, or a PostgreSQL URI as written
  std::map<std::string, std::string> aliases;
  std::string folder;  // of the configuration file (empty when made in code)
  // Backups: an absolute folder, or empty for "backups" beside each
  // database; how many of each database are kept after a successful press.
  std::string backupDir;
  int keepBackups = 3;
  // TLS: PEM files (absolute paths). Certificate and PrivateKey switch it
  // on; ClientCA makes every client present a certificate it signed.
  std::string certificate, privateKey, clientCA;
  bool allowPlaintext = false;  // plaintext beyond loopback, explicitly
  int maxInflightMB = wire::kDefaultMaxInflightMB;
  int maxSessions = wire::kDefaultMaxSessions;
  // Connections and clients: connections held at once (fewer when the
  // descriptor limit leaves less room), seconds a connection may take to
  // finish its handshake, seconds an idle session is kept, and what one
  // client (certificate name, or peer address without one) may take.
  int maxConnections = 1000;
  int handshakeTimeout = 5;
  int idleTimeout = 600;
  int maxSessionsPerClient = wire::kDefaultMaxSessions / 4;
  int maxInflightMBPerClient = wire::kDefaultMaxInflightMB / 2;
  // [Access]: alias -> the certificate names (common names) that may open it.
  std::map<std::string, std::vector<std::string>> access;
};

// Reads the file. Relative alias paths count from the file's own folder.
// kErrConfig, with the cause as its message (and *config untouched), when
// the file cannot be read or holds a value out of its range.
Status LoadServerConfig(const std::string& path, ServerConfig* config);

// What the operator should look at in the file `config` was loaded from,
// one line each: sections and keys the server does not know (with the known
// name they come close to), lines that are not INI, aliases without a file,
// with a missing file or with a file that is not a Zelvan database. Opens
// each alias file to check it, changing nothing.
std::vector<std::string> CheckServerConfig(const std::string& path, const ServerConfig& config);
// The value `alias` maps to: the exact key, else one equal to it but for
// ASCII letter case (aliases are INI keys); nullptr when none.
const std::string* FindAliasValue(const std::map<std::string, std::string>& aliases,
                                  const std::string& alias);
// A PostgreSQL URI fit to show: its password (user:PASSWORD@ or the
// password= parameter) replaced by "***".
std::string UriWithoutPassword(std::string_view uri);
// The [Access] names of `alias` (matched without regard to letter case), or
// nullptr when the alias has no entry: open to every client.
const std::vector<std::string>* FindAccess(const ServerConfig& config, const std::string& alias);

}  // namespace ff
