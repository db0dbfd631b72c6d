// The TCP/IP transport: a Service that forwards every call to a
// zelvan-server over the network.
#pragma once

#include <memory>
#include <string>

#include "ff/engine/service.h"

namespace ff {

// Default port of zelvan-server.
constexpr int kDefaultPort = 24801;

// Connects to HOST[:PORT]. Returns a non-zero result (kErrNotConnected)
// when no server answers; the handshake is the caller's.
int ConnectTcp(const std::string& hostAndPort, std::shared_ptr<Service>* service);

}  // namespace ff
