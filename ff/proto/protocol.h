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
// Largest message either side accepts.
constexpr int kMaxMessageBytes = 64 * 1024 * 1024;
// Threads zelvan-server may run: one per open connection plus the calls
// being answered; beyond them new calls are refused.
constexpr int kMaxServerThreads = 1024;

}  // namespace ff::wire
