/*
 * Keeps a running byte total for each client under one mutex; each successful Take needs a Give of
 * the same bytes, or the client's share stays used up.
 */
#include "ff/server/client_inflight.h"

#include "ff/server/server_log.h"

namespace ff::server {

bool ClientInflight::Take(const std::string& client, std::int64_t bytes, std::string* over) {
  std::lock_guard lock(mutex_);
  std::int64_t& taken = taken_[client];
  // Reaching the budget exactly is allowed: with 64 MiB per client and 40 taken, 24 more pass and
  // 25 are refused.
  if (taken + bytes > perClient_) {
    *over = std::to_string((taken + bytes) >> 20) + " MiB of requests of client \"" +
            Printable(client) + "\" being answered, " + std::to_string(perClient_ >> 20) +
            " MiB allowed, MaxInflightMBPerClient";
    // The lookup above entered a new client with 0; erasing it keeps refused names from piling up
    // in the map.
    if (taken == 0) taken_.erase(client);
    return false;
  }
  taken += bytes;
  return true;
}

void ClientInflight::Give(const std::string& client, std::int64_t bytes) {
  std::lock_guard lock(mutex_);
  auto it = taken_.find(client);
  if (it == taken_.end()) return;
  it->second -= bytes;
  if (it->second <= 0) taken_.erase(it);
}

}  // namespace ff::server
