// Constants of the network protocol, shared by zelvan-server and the client
// transport. A request beyond the limits is refused with kErrBadRequest.
#pragma once

#include <cstddef>

namespace ff::wire {

// Version of the protocol zelvan.proto defines; raised on a change that an
// older client or server cannot follow.
constexpr int kProtocolVersion = 1;

// Port zelvan-server listens on when its configuration names none.
constexpr int kDefaultPort = 24801;

// Names: server names, aliases, tables and fields.
constexpr std::size_t kMaxNameLength = 255;
// Rows one InsertRows request may carry; a ReadRows request asking for
// more gets at most this many.
constexpr int kMaxRowsPerRequest = 10000;
// Field names one InsertRows request may list, field values one InsertRow
// or UpdateRow may carry, and lines of a restructure field map.
constexpr int kMaxFieldsPerRequest = 4096;
// Values one InsertRows request may carry (rows times fields).
constexpr int kMaxValuesPerRequest = 1 << 20;
// Largest request zelvan-server accepts (and the transport sends). The
// server holds a request whole, decoded, while it answers it: this bounds
// what one call can take.
constexpr int kMaxRequestBytes = 16 * 1024 * 1024;
// Largest reply (a ReadRows of many wide rows).
constexpr int kMaxMessageBytes = 64 * 1024 * 1024;
// Threads zelvan-server runs beyond one per session: the calls answered at
// once. A call that finds them all busy is refused (kErrBusy), so at most
// this many requests are decoded at a time.
constexpr int kCallThreads = 16;

// Defaults of zelvan-server.ini [Server] MaxInflightMB (requests being
// answered, in MiB of decoded messages) and MaxSessions (open connections'
// sessions); past them a call or a connection is refused with kErrBusy.
constexpr int kDefaultMaxInflightMB = 256;
constexpr int kDefaultMaxSessions = 64;

}  // namespace ff::wire
