#include "ff/util/interrupt_wake.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace ff {
namespace {

// Both ends of the wake's pipe; the handler reads the write end only
// through a lock-free atomic.
std::atomic<int> wakeRead{-1};
std::atomic<int> wakeWrite{-1};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

void OpenInterruptWake() {
  static std::once_flag opened;
  std::call_once(opened, [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wakeRead.store(ends[0]);
    wakeWrite.store(ends[1]);
  });
}

void RaiseInterruptWake() {
  const int fd = wakeWrite.load();
  if (fd < 0) return;
  const int saved = errno;
  const char byte = 1;
  // Never read back: one byte keeps the pipe readable for good, and a full
  // pipe refuses further bytes without blocking.
  (void)!::write(fd, &byte, 1);
  errno = saved;
}

InterruptWaiter::InterruptWaiter() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

InterruptWaiter::~InterruptWaiter() {
  if (wake_ >= 0) ::close(wake_);
}

void InterruptWaiter::End() {
  ended_ = true;
  const std::uint64_t one = 1;
  if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
}

bool InterruptWaiter::Wait(std::chrono::milliseconds timeout) {
  if (ended_) return false;
  pollfd fds[2] = {{.fd = wake_, .events = POLLIN, .revents = 0},
                   {.fd = sawWake_ ? -1 : wakeRead.load(), .events = POLLIN, .revents = 0}};
  int ready;
  do {
    ready = ::poll(fds, 2, static_cast<int>(timeout.count()));
  } while (ready < 0 && errno == EINTR);
  if (fds[1].revents & POLLIN) sawWake_ = true;
  return !ended_;
}

}  // namespace ff
