#include "ff/util/interrupt_wake.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

extern "C" void RaiseFromHandler(int) { ff::RaiseInterruptWake(); }

// The wake is raised for good in this process, so one test walks its whole
// life: before the raise, at the raise from a signal handler, and after.
TEST(InterruptWakeTest, WaitEndsAtEndOrRaiseAndARaiseWakesOnce) {
  ff::OpenInterruptWake();

  {
    ff::InterruptWaiter waiter;
    EXPECT_TRUE(waiter.Wait(1ms)) << "nothing raised or ended: the timeout";
    std::thread ender([&] { waiter.End(); });
    EXPECT_FALSE(waiter.Wait(24h)) << "ended from another thread";
    ender.join();
    EXPECT_FALSE(waiter.Wait(24h)) << "every later wait ends at once";
  }

  struct sigaction action = {};
  action.sa_handler = RaiseFromHandler;
  sigemptyset(&action.sa_mask);
  struct sigaction before = {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  ff::InterruptWaiter waiter;
  std::thread raiser([] { ::kill(::getpid(), SIGUSR1); });
  EXPECT_TRUE(waiter.Wait(24h)) << "raised from a signal handler";
  raiser.join();
  sigaction(SIGUSR1, &before, nullptr);

  // Seen once, the raise no longer ends this waiter's waits; a new waiter
  // still sees it.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(waiter.Wait(20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
  ff::InterruptWaiter later;
  EXPECT_TRUE(later.Wait(24h));
}

}  // namespace
