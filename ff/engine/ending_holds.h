// Press holds that an ending session is letting go: a session that ends
// rolls its units back first (cancelling a running task), and its holds go
// only then. A press refused by such a hold meanwhile learns that its
// holder is being ended (PressHolder::ending) and may wait for it.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ff {

class EndingHolds {
 public:
  // Marks the holds `keys` name (a file's Store::Key, a PostgreSQL URI) as
  // being ended, for the mark's lifetime.
  class Mark {
   public:
    Mark(EndingHolds& holds, std::vector<std::string> keys)
        : holds_(holds), keys_(std::move(keys)) {
      std::lock_guard lock(holds_.mutex_);
      holds_.keys_.insert(keys_.begin(), keys_.end());
    }
    ~Mark() {
      std::lock_guard lock(holds_.mutex_);
      for (const std::string& key : keys_) holds_.keys_.erase(holds_.keys_.find(key));
    }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

   private:
    EndingHolds& holds_;
    const std::vector<std::string> keys_;
  };

  bool Contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return keys_.count(key) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::multiset<std::string> keys_;
};

}  // namespace ff
