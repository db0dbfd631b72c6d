#include "ff/engine/worker.h"

#include <algorithm>
#include <system_error>

namespace ff {

int Worker::DefaultThreads() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 16);
}

// One thread from the start; the others when jobs need them.
Worker::Worker(int threads) : maxThreads_(static_cast<std::size_t>(std::max(threads, 1))) {
  threads_.emplace_back([this] { Run(); });
}

Worker::~Worker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queues_.clear();
    ready_.clear();
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Worker::Post(const std::string& key, std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    auto& queue = queues_[key];
    queue.push_back(std::move(job));
    if (queue.size() == 1 && !running_.count(key)) ready_.push_back(key);
    // Another thread when every one is busy; one the system refuses leaves
    // the job to the threads there are.
    if (idle_ < ready_.size() && threads_.size() < maxThreads_) {
      try {
        threads_.emplace_back([this] { Run(); });
      } catch (const std::system_error&) {
      }
    }
  }
  wake_.notify_one();
}

bool Worker::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

void Worker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
    --idle_;
    if (stopping_) return;
    const std::string key = std::move(ready_.front());
    ready_.pop_front();
    auto queue = queues_.find(key);
    std::function<void()> job = std::move(queue->second.front());
    queue->second.pop_front();
    if (queue->second.empty()) queues_.erase(queue);
    running_.insert(key);
    lock.unlock();
    job();
    job = nullptr;  // what the job holds goes before the next one of its key starts
    lock.lock();
    running_.erase(key);
    if (queues_.count(key)) {
      ready_.push_back(key);
      wake_.notify_one();
    }
  }
}

}  // namespace ff
