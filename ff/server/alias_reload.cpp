/*
 * Loads the configuration into a separate copy, logs how its aliases differ from those being
 * served, then hands the new map to the engine and to *serving. The other settings in *serving are
 * left as they were, so a later reload compares against the same values and warns again.
 */
#include "ff/server/alias_reload.h"

#include "ff/server/server_log.h"

namespace ff::server {

void ReloadAliases(const std::string& configPath, const Engine& engine, ServerConfig* serving) {
  // Kept apart from *serving because the old values are needed for the comparison below and must
  // outlive a failed load.
  ServerConfig reread;
  if (const Status loaded = LoadServerConfig(configPath, &reread); !loaded.ok()) {
    Log(LogLevel::Error, "SIGHUP: " + loaded.message() + "; still serving the aliases read before");
    return;
  }
  // What the start and --check-config would say of the file.
  for (const std::string& problem : CheckServerConfig(configPath, reread))
    Log(LogLevel::Warn, "SIGHUP: " + configPath + ": " + problem);
  // The first pass finds removed and altered aliases, the second the added ones. Going from a=1,
  // b=2 to b=3, c=4 logs a removed, b now 3 and c added, which makes 3 changes.
  int changes = 0;
  for (const auto& [alias, path] : serving->aliases) {
    auto now = reread.aliases.find(alias);
    if (now == reread.aliases.end()) {
      LogLine("SIGHUP: alias " + alias + " removed (was " + path + ")");
      ++changes;
    } else if (now->second != path) {
      LogLine("SIGHUP: alias " + alias + " now " + now->second + " (was " + path + ")");
      ++changes;
    }
  }
  for (const auto& [alias, path] : reread.aliases)
    if (!serving->aliases.count(alias)) {
      LogLine("SIGHUP: alias " + alias + " added: " + path);
      ++changes;
    }
  if (reread.name != serving->name || reread.listen != serving->listen ||
      reread.port != serving->port)
    Log(LogLevel::Warn, "SIGHUP: Name, Listen and Port take effect at the next start");
  if (reread.certificate != serving->certificate || reread.privateKey != serving->privateKey ||
      reread.clientCA != serving->clientCA || reread.allowPlaintext != serving->allowPlaintext ||
      reread.access != serving->access || reread.maxInflightMB != serving->maxInflightMB ||
      reread.maxSessions != serving->maxSessions)
    Log(LogLevel::Warn, "SIGHUP: the TLS files, [Access] and the budgets take effect at the next "
                        "start");
  // This has to come before the next line, which moves the map out of `reread`.
  engine.ReplaceAliases(reread.aliases);
  serving->aliases = std::move(reread.aliases);
  LogLine("SIGHUP: " + std::to_string(serving->aliases.size()) + " alias(es) served, " +
          std::to_string(changes) + " change(s)");
}

}  // namespace ff::server
