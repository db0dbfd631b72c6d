// zelvan-server.ini: the server's name, listen address and aliases.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ff/dictionary/status.h"
#include "ff/engine/engine_config.h"
#include "ff/proto/protocol.h"

namespace ff {

// The engine's part (name, aliases, backups) and the network's.
struct ServerConfig : EngineConfig {
  std::string listen = "127.0.0.1";
  int port = -1;                                // -1: the protocol's default; 0: a free port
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
// the file cannot be read ("cannot read PATH: " and the system's reason)
// or holds a value out of its range ("PATH: [Server] ...").
Status LoadServerConfig(const std::string& path, ServerConfig* config);

// What the operator should look at in the file `config` was loaded from,
// one line each: sections and keys the server does not know (with the known
// name they come close to), lines that are not INI, aliases without a file,
// with a missing file or with a file that is not a Zelvan database. Opens
// each alias file to check it, changing nothing.
std::vector<std::string> CheckServerConfig(const std::string& path, const ServerConfig& config);
// A PostgreSQL URI fit to show: its password (user:PASSWORD@ or the
// password= parameter) replaced by "***".
std::string UriWithoutPassword(std::string_view uri);
// The [Access] names of `alias` (matched without regard to letter case), or
// nullptr when the alias has no entry: open to every client.
const std::vector<std::string>* FindAccess(const ServerConfig& config, const std::string& alias);

}  // namespace ff
