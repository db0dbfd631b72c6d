// The engine's worker threads and task board: one key's jobs in order and
// never two at once, while another key's job runs beside them; a status
// query that waits for news answers as soon as there is some.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "ff/dictionary/result.h"
#include "ff/engine/task_board.h"
#include "ff/engine/worker.h"

namespace ff::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WorkerTest, OneKeysJobsRunInOrderBesideABlockedJobOfAnother) {
  // What the jobs use outlives the worker, which finishes them as it ends.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> blockedStarted;
  std::atomic<bool> secondSlowRan{false};
  constexpr int kJobs = 50;
  std::vector<int> order;  // written only by the "fast" jobs, which never overlap
  std::atomic<int> running{0}, overlaps{0};
  std::promise<void> allDone;
  Worker worker(2);
  worker.Post("slow", [&] {
    blockedStarted.set_value();
    released.wait();
  });
  blockedStarted.get_future().wait();

  // A second job of the blocked key waits for the first one.
  worker.Post("slow", [&] { secondSlowRan = true; });

  for (int i = 0; i < kJobs; ++i)
    worker.Post("fast", [&, i] {
      if (running.fetch_add(1) != 0) ++overlaps;
      order.push_back(i);
      std::this_thread::yield();
      running.fetch_sub(1);
      if (i == kJobs - 1) allDone.set_value();
    });

  // With one thread for every key the "fast" jobs would wait behind "slow".
  const bool finished = allDone.get_future().wait_for(30s) == std::future_status::ready;
  EXPECT_FALSE(secondSlowRan.load());
  release.set_value();
  ASSERT_TRUE(finished) << "the jobs of one key waited for another key's job";
  EXPECT_EQ(overlaps.load(), 0);
  std::vector<int> expected(kJobs);
  for (int i = 0; i < kJobs; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

TEST(WorkerTest, StoppingDropsJobsNotStartedAndWaitsForTheRunningOne) {
  std::atomic<bool> firstEnded{false}, secondRan{false};
  std::promise<void> started;
  {
    Worker worker(2);
    worker.Post("db", [&] {
      started.set_value();
      while (!worker.Stopping()) std::this_thread::sleep_for(1ms);
      firstEnded = true;
    });
    worker.Post("db", [&] { secondRan = true; });
    started.get_future().wait();
  }
  EXPECT_TRUE(firstEnded.load());
  EXPECT_FALSE(secondRan.load());
}

// A query with a wait far longer than the test answers when the news comes.
TEST(TaskBoardTest, AWaitingStatusQueryAnswersAtTheNewsNotAtItsEnd) {
  constexpr std::chrono::milliseconds kLongWait = 60s;
  struct Case {
    const char* news;
    // The news given for the `n`th time (until the query answers: it may
    // have started waiting after the first).
    void (*give)(TaskBoard&, TaskId, int n);
    bool finished;
  };
  const Case cases[] = {
      {"finish", [](TaskBoard& b, TaskId t, int) { b.Finish(t, kOk); }, true},
      {"percent moves", [](TaskBoard& b, TaskId t, int n) { b.Progress(t, n, 100); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.news);
    TaskBoard board;
    const TaskId task = board.Add();
    TaskStatus status;
    const auto start = Clock::now();
    auto answer =
        std::async(std::launch::async, [&] { return board.Get(task, &status, kLongWait); });
    for (int n = 1; answer.wait_for(20ms) != std::future_status::ready && n < 1000; ++n)
      c.give(board, task, n);
    ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(answer.get(), kOk);
    EXPECT_LT(Clock::now() - start, kLongWait / 2);
    EXPECT_EQ(status.finished, c.finished);
    EXPECT_GT(status.percentDone, 0);
  }
}

TEST(TaskBoardTest, AFinishedTaskAnswersAtOnceAndAnUnknownOneIsRefused) {
  TaskBoard board;
  const TaskId task = board.Add();
  board.Finish(task, kErrInjectedFault);
  TaskStatus status;
  const auto start = Clock::now();
  ASSERT_EQ(board.Get(task, &status, 60s), kOk);
  EXPECT_LT(Clock::now() - start, 30s);
  EXPECT_TRUE(status.finished);
  EXPECT_EQ(status.result, kErrInjectedFault);
  EXPECT_EQ(board.Get(task + 1, &status, 60s), kErrNoSuchTask);
}

}  // namespace
}  // namespace ff::test
