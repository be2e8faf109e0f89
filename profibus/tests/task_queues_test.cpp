// The card task queues: bounds, time-outs, order, and many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "card_fixture.h"
#include "platform/test_root.h"
#include "queues/task_queues.h"

namespace profibus {
namespace {

// Exercises a card's numbered queues: creating, posting, taking with a time-out and deleting,
// first from one thread and then from eight at once. TasInit comes before a queue is created, and
// the teardown deletes every queue number, ignoring the error for those not in use. The return
// code tells success (0) from full, timed out and not created.
class TaskQueues : public ::testing::Test {
 protected:
  void SetUp() override { TasInit(kCard); }
  void TearDown() override {
    for (int q = 0; q < kTasQueueCount; ++q) TasQdelete(q, kCard);
  }
  static constexpr int kCard = 5;
};

TEST_F(TaskQueues, FullQueueRefusesAfterAPauseUntilOneIsTaken) {
  ASSERT_EQ(TasQcreate(3, 3, kCard), 0);
  for (TasValue v : {1, 2, 3}) EXPECT_EQ(TQpost(3, v, kCard), 0);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(TQpost(3, 4, kCard), kErrQueueFull);
  // A refused post returns only after a pause, which slows down callers that simply try again.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));
  TasValue v = 0;
  EXPECT_EQ(TQpend(3, 0, &v, kCard), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(TQpost(3, 4, kCard), 0);
}

TEST_F(TaskQueues, MissingQueuesAndBadSizes) {
  TasValue v = 0;
  EXPECT_EQ(TQpost(7, 1, kCard), kErrQueueNotCreated);
  EXPECT_EQ(TQpend(7, 0, &v, kCard), kErrQueueNotCreated);
  EXPECT_EQ(TasQdelete(7, kCard), kErrQueueNotCreated);
  EXPECT_EQ(TasQcreate(7, 0, kCard), kErrQueueNotCreated);
  EXPECT_EQ(TasQcreate(7, -1, kCard), kErrQueueNotCreated);
  EXPECT_EQ(TasQcreate(kTasQueueCount, 3, kCard), kErrQueueNotCreated);
  ASSERT_EQ(TasQcreate(7, 2, kCard), 0);
  EXPECT_EQ(TQpost(7, 9, kCard), 0);
  // One code covers a bad size, a bad number and, here, a queue that already exists.
  EXPECT_EQ(TasQcreate(7, 5, kCard), kErrQueueNotCreated);
  EXPECT_EQ(TQpend(7, 0, &v, kCard), 0);  // the queue kept its value
  EXPECT_EQ(v, 9u);
  EXPECT_EQ(TQpend(7, 0, &v, kCard), kErrTimeout);
}

TEST_F(TaskQueues, ATimeOutIsLoggedWithTheWaitsResultAtLevelFiveOnly) {
  platform::TestRoot root;
  ASSERT_EQ(TasQcreate(4, 2, kCard), 0);
  ASSERT_EQ(TasQcreate(6, 2, kCard), 0);
  TasValue v = 0;
  {
    testing::ServiceLog log(root.path(), 4);
    EXPECT_EQ(TQpend(6, 0, &v, kCard), kErrTimeout);
    EXPECT_FALSE(log.has("qID: 6"));
  }
  testing::ServiceLog log(root.path(), 5);
  EXPECT_EQ(TQpend(4, 0, &v, kCard), kErrTimeout);
  // 258 is WAIT_TIMEOUT and [5] is kCard.
  EXPECT_TRUE(log.has("[5]TQpend: WFSO Err returned event 258 (Limit: <40), qID: 4\r\n")) << log.text();
}

TEST_F(TaskQueues, OrderHoldsAcrossWrapRounds) {
  ASSERT_EQ(TasQcreate(2, 3, kCard), 0);
  TasValue next_in = 1, next_out = 1;
  // Two values a round do not divide a size of 3: in a ring of three places the rounds would start
  // at 0, 2, 1 and so on.
  for (int round = 0; round < 10; ++round) {
    EXPECT_EQ(TQpost(2, next_in++, kCard), 0);
    EXPECT_EQ(TQpost(2, next_in++, kCard), 0);
    for (int i = 0; i < 2; ++i) {
      TasValue v = 0;
      ASSERT_EQ(TQpend(2, 0, &v, kCard), 0);
      EXPECT_EQ(v, next_out++);
    }
  }
}

TEST_F(TaskQueues, ManyProducersAndConsumersLoseNothing) {
  ASSERT_EQ(TasQcreate(0, 20, kCard), 0);
  constexpr int kPerThread = 500;
  std::vector<std::thread> threads;
  std::atomic<int> taken{0};
  std::mutex seen_mutex;
  std::set<TasValue> seen;
  for (int p = 0; p < 4; ++p)
    threads.emplace_back([p] {
      for (int i = 0; i < kPerThread; ++i) {
        // Thread p has its own block, 1 to 500 for p = 0 and 1501 to 2000 for p = 3, so a repeated
        // value means the queue gave it out twice.
        TasValue v = static_cast<TasValue>(p * kPerThread + i + 1);
        while (TQpost(0, v, kCard) == kErrQueueFull) {
        }
      }
    });
  for (int c = 0; c < 4; ++c)
    threads.emplace_back([&] {
      while (taken.load() < 4 * kPerThread) {
        TasValue v = 0;
        // The wait is limited so that a consumer facing an empty queue looks at taken again and
        // ends once all 2000 are out.
        if (TQpend(0, 10, &v, kCard) == 0) {
          ++taken;
          std::lock_guard l(seen_mutex);
          EXPECT_TRUE(seen.insert(v).second) << v;
        }
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen.size(), 4u * kPerThread);
}

}  // namespace
}  // namespace profibus
