// Keeps zelvan-server's listener alive when descriptors run short: the
// listener never sees "too many open files" (after which it would accept
// nothing more), and a connection that would take the process past its
// ceiling of descriptors is closed as soon as it is accepted.
#pragma once

#include <grpcpp/server_builder.h>

#include "ff/server/server_config.h"

namespace ff::server {

struct DescriptorLimits {
  int limit = 0;    // the process's descriptor limit (RLIMIT_NOFILE), raised to the hard one
  int reserve = 0;  // kept for database files, logs and the server's own
  int ceiling = 0;  // a connection whose descriptor reaches this is closed
};

// Raises the soft descriptor limit to the hard one, keeps a spare
// descriptor and sets the ceiling: at most `maxConnections` beyond the
// descriptors open now, and never into the reserve (which grows with
// `maxSessions`). Call once, before the server listens.
DescriptorLimits LimitDescriptors(int maxConnections, int maxSessions);

// LimitDescriptors with `config`'s MaxConnections and MaxSessions (logged),
// and the builder's channels closed when their handshake takes longer than
// HandshakeTimeout or they carry no call for IdleTimeout.
void LimitConnections(const ServerConfig& config, grpc::ServerBuilder* builder);

}  // namespace ff::server
