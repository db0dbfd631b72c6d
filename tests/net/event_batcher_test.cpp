// The server's press events in batches: every event arrives, in order, in
// far fewer messages than events, and nothing is written after Finish.
#include "ff/server/event_batcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace ff::server {
namespace {

namespace pb = ::zelvan::wire;

struct Received {
  std::mutex mutex;
  std::vector<int> positions;
  int messages = 0;
  bool malformed = false;  // a message with a kind of its own, or an empty batch
  std::atomic<int> writing{0};
  bool overlapped = false;

  EventBatcher::Write Writer() {
    return [this](const pb::PressEvent& message) {
      if (++writing > 1) overlapped = true;
      {
        std::lock_guard lock(mutex);
        ++messages;
        if (message.kind_case() != pb::PressEvent::KIND_NOT_SET || message.batch_size() == 0)
          malformed = true;
        for (const pb::PressEvent& event : message.batch())
          positions.push_back(event.gauge_position());
      }
      --writing;
    };
  }
};

pb::PressEvent Position(int position) {
  pb::PressEvent event;
  event.set_gauge_position(position);
  return event;
}

TEST(EventBatcher, BurstsArriveWholeInOrderAndFinishWritesWhatIsHeld) {
  Received received;
  constexpr int kBursts = 3, kPerBurst = 50;
  {
    EventBatcher batcher(received.Writer(), std::chrono::milliseconds(20));
    for (int burst = 0; burst < kBursts; ++burst) {
      for (int i = 0; i < kPerBurst; ++i) batcher.Send(Position(burst * kPerBurst + i));
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    // Held a moment ago and written by Finish, before it returns.
    batcher.Send(Position(kBursts * kPerBurst));
    batcher.Finish();
    std::lock_guard lock(received.mutex);
    ASSERT_EQ(received.positions.size(), std::size_t{kBursts * kPerBurst + 1});
    const int after = received.messages;
    batcher.Finish();
    EXPECT_EQ(received.messages, after) << "a write after Finish";
  }
  for (int i = 0; i < static_cast<int>(received.positions.size()); ++i)
    ASSERT_EQ(received.positions[i], i) << "out of order";
  EXPECT_LT(received.messages, kBursts * kPerBurst / 5) << "events were not gathered";
  EXPECT_FALSE(received.malformed);
  EXPECT_FALSE(received.overlapped);

  Received nothing;
  { EventBatcher idle(nothing.Writer(), std::chrono::milliseconds(20)); }
  EXPECT_EQ(nothing.messages, 0);
}

}  // namespace
}  // namespace ff::server
