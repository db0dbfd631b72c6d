// The TCP/IP transport: a Service that forwards every call to a
// zelvan-server over the network.
//
// The handshake opens the connection's session on the server (the server
// closes the session's databases when the connection ends). A call that
// cannot reach the server answers kErrNotConnected; a request the server
// refuses as too large answers kErrBadRequest.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "ff/engine/service.h"
#include "ff/proto/protocol.h"

namespace ff {

// Default port of zelvan-server.
constexpr int kDefaultPort = wire::kDefaultPort;

// The deadline of every call (30 s unless set); a call without an answer by
// then fails with kErrTimeout. A long task is not a long call: its status
// is polled, each query with this deadline.
void SetCallTimeout(std::chrono::milliseconds timeout);
std::chrono::milliseconds CallTimeout();

// HOST:PORT as the transport reaches it ("127.0.0.1:24801"), for messages;
// the text as given when it is malformed.
std::string TcpEndpoint(const std::string& hostAndPort);

// Connects to HOST[:PORT] (an IPv6 address in brackets). Returns a non-zero
// result when no server can be reached: kErrNotConnected when it refuses or
// the address is malformed, kErrTimeout when it does not answer within the
// call deadline (10 s at most). The handshake is the caller's.
int ConnectTcp(const std::string& hostAndPort, std::shared_ptr<Service>* service);

}  // namespace ff
