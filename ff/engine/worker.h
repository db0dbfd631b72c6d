// Background threads running posted jobs. Jobs posted under one key run one
// at a time, in the order posted; jobs of different keys run side by side,
// as many at once as the pool has threads. A thread starts when a job finds
// none idle, up to the pool's size.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ff {

class Worker {
 public:
  // The cores of the machine, at least 2 and at most 16.
  static int DefaultThreads();

  explicit Worker(int threads = DefaultThreads());
  ~Worker();  // drops jobs not started, waits for the running ones
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void Post(const std::string& key, std::function<void()> job);
  // True once the worker is being shut down; long jobs check it.
  bool Stopping() const;

 private:
  void Run();
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, std::deque<std::function<void()>>> queues_;  // keys with jobs waiting
  std::deque<std::string> ready_;  // keys whose next job may start: none of theirs runs
  std::set<std::string> running_;  // keys with a job running
  bool stopping_ = false;
  const std::size_t maxThreads_;
  std::size_t idle_ = 0;  // threads waiting for a job
  std::vector<std::thread> threads_;
};

}  // namespace ff
