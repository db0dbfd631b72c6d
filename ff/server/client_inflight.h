// What each client's requests being answered take, decoded: no client may
// hold more than its share of the server's in-flight budget.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ff::server {

class ClientInflight {
 public:
  explicit ClientInflight(std::int64_t perClient) : perClient_(perClient) {}

  // Counts `bytes` more for `client`; false (counting nothing) when that
  // would take it over its budget, with *over naming the budget.
  bool Take(const std::string& client, std::int64_t bytes, std::string* over);
  void Give(const std::string& client, std::int64_t bytes);

 private:
  const std::int64_t perClient_;
  std::mutex mutex_;
  std::map<std::string, std::int64_t> taken_;
};

}  // namespace ff::server
