// SIGHUP: zelvan-server reads its configuration again and serves the
// aliases it now lists.
#pragma once

#include <string>

#include "ff/routing/engine.h"
#include "ff/server/server_config.h"

namespace ff::server {

// Reads `configPath`, logs what changed against `*serving` and makes
// `engine` serve the new aliases; `*serving` then holds them.
// A file that cannot be read changes nothing (an error is logged); the
// problems the configuration check finds are logged as warnings. Settings
// other than the aliases take effect at the next start (a warning says so).
void ReloadAliases(const std::string& configPath, const Engine& engine, ServerConfig* serving);

}  // namespace ff::server
