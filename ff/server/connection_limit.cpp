#include "ff/server/connection_limit.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <string>

#include "ff/server/server_log.h"

namespace ff::server {
namespace {

std::atomic<int> gCeiling{INT_MAX};
std::mutex gSpareMutex;
int gSpare = -1;  // given up for a moment to take a connection off the queue when none is left
std::atomic<long> gRefused{0};
std::atomic<std::int64_t> gLastReport{0};

int OpenSpare() { return open("/dev/null", O_RDONLY | O_CLOEXEC); }

// One warning every few seconds at most, with the count since the last.
void ReportRefusal(const char* why) {
  ++gRefused;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  std::int64_t last = gLastReport.load();
  if (now - last < 5 || !gLastReport.compare_exchange_strong(last, now)) return;
  Log(LogLevel::Warn, "refused " + std::to_string(gRefused.exchange(0)) + " connection(s): " +
                          why + " (MaxConnections and the descriptor limit allow " +
                          std::to_string(gCeiling.load()) + " descriptors)");
}

using AcceptFunction = int (*)(int, sockaddr*, socklen_t*, int);

AcceptFunction RealAccept4() {
  static const auto real = reinterpret_cast<AcceptFunction>(dlsym(RTLD_NEXT, "accept4"));
  return real;
}

}  // namespace

DescriptorLimits LimitDescriptors(int maxConnections, int maxSessions) {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
  }
  DescriptorLimits limits;
  limits.limit = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX / 2));
  // Each session may hold a database's files (or a PostgreSQL socket) and
  // a snapshot's; gRPC and the log need a few.
  limits.reserve = std::min(limits.limit / 2, 64 + 4 * maxSessions);
  std::lock_guard lock(gSpareMutex);
  if (gSpare < 0) gSpare = OpenSpare();
  const int firstFree = gSpare + 1;
  limits.ceiling = std::min(limits.limit - limits.reserve, firstFree + maxConnections);
  gCeiling = limits.ceiling;
  return limits;
}

void LimitConnections(const ServerConfig& config, grpc::ServerBuilder* builder) {
  const DescriptorLimits limits = LimitDescriptors(config.maxConnections, config.maxSessions);
  Log(LogLevel::Debug, "descriptor limit " + std::to_string(limits.limit) + ", " +
                           std::to_string(limits.reserve) + " kept for the databases: " +
                           "connections refused from descriptor " +
                           std::to_string(limits.ceiling) + " on");
  builder->AddChannelArgument(GRPC_ARG_SERVER_HANDSHAKE_TIMEOUT_MS,
                              config.handshakeTimeout * 1000);
  builder->AddChannelArgument(GRPC_ARG_MAX_CONNECTION_IDLE_MS,
                              static_cast<int>(std::min(config.idleTimeout, INT_MAX / 1000)) * 1000);
}

}  // namespace ff::server

// gRPC's listener accepts through this. A connection past the ceiling is
// closed at once; when the process has no descriptor left, the spare one
// makes room to take the connection off the queue and close it. Either
// way the listener goes on to the next, and never sees EMFILE, which would
// make it stop accepting for good.
extern "C" int accept4(int fd, sockaddr* address, socklen_t* size, int flags) {
  using namespace ff::server;
  const AcceptFunction real = RealAccept4();
  for (;;) {
    const int connection = real(fd, address, size, flags);
    if (connection < 0 && (errno == EMFILE || errno == ENFILE)) {
      std::lock_guard lock(gSpareMutex);
      if (gSpare >= 0) close(gSpare);
      const int dropped = real(fd, nullptr, nullptr, SOCK_CLOEXEC);
      const int error = errno;
      if (dropped >= 0) close(dropped);
      gSpare = OpenSpare();
      if (dropped < 0) {
        errno = error == EMFILE || error == ENFILE ? EAGAIN : error;
        return -1;
      }
      ReportRefusal("no descriptor left");
      continue;
    }
    if (connection >= gCeiling.load()) {
      close(connection);
      ReportRefusal("too many connections");
      continue;
    }
    return connection;
  }
}
