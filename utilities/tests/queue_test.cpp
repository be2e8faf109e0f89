#include "kelv/queues/kelvqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "kelv/sync/thread.h"
#include "kelv_test_support.h"

using namespace nsKelvUtilities;

namespace {

std::atomic<int> g_alive{0};

// An element that counts the live elements, so deletions can be checked.
struct Item : CKelvQueueElement {
  explicit Item(int v) : value(v) { ++g_alive; }
  ~Item() override { --g_alive; }
  int value;
};

int Take(CKelvPendQueue& q, DWORD ms) {
  CKelvQueueElement* e = q.WaitAndDequeue(ms);
  if (!e) return -1;
  int v = static_cast<Item*>(e)->value;
  delete e;
  return v;
}

}  // namespace

TEST(KelvPendQueue, ElementsLeaveInOrderAndFrontJumpsAhead) {
  kelvtest::CapturedLog log;
  CKelvPendQueue q(u"ctl");
  q.Enqueue(new Item(1));
  q.Enqueue(new Item(2));
  q.Enqueue(new Item(3));
  q.EnqueueFront(new Item(0));
  q.Enqueue(nullptr);  // ignored
  EXPECT_EQ(q.GetCount(), 4);
  for (int expected : {0, 1, 2, 3}) EXPECT_EQ(Take(q, 0), expected);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(Take(q, 50), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(45));
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(log.lines_with("Queue: >ctl< Enqueue : >0x").size(), 3u);
  EXPECT_EQ(log.lines_with("Queue: >ctl< EnqueueFront : >0x").size(), 1u);
  EXPECT_EQ(log.lines_with("count = >0<").size(), 1u);  // the last take
}

TEST(KelvQueue, EmptyDequeueLogsTheNullElement) {
  kelvtest::CapturedLog log;
  CKelvQueue q;
  EXPECT_EQ(q.Dequeue(), nullptr);
  auto lines = log.lines_with("Queue: >Undefined< Dequeue : >0x00000000<, count = >0<");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Trace   nsKelvUtilities::CKelvQueue::Dequeue"), std::string::npos);
}

TEST(KelvQueue, DestructorDeletesTheElementsLeft) {
  kelvtest::CapturedLog log;
  {
    CKelvPendQueue q(u"left");
    q.Enqueue(new Item(1));
    q.Enqueue(new Item(2));
    EXPECT_EQ(g_alive, 2);
  }
  EXPECT_EQ(g_alive, 0);
  EXPECT_EQ(log.lines_with("Queue: >left< Destructor: count = >2< elements left in queue!").size(), 1u);
}

TEST(KelvPendQueue, LockHoldingWalkAndForEach) {
  kelvtest::CapturedLog log;
  CKelvPendQueue q(u"walk");
  // Enqueues from another thread; tells whether that finished within `ms`.
  auto enqueueFromOtherThread = [&](int ms) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      q.Enqueue(new Item(9));
      done = true;
    });
    bool quick = kelvtest::WaitUntil([&] { return done.load(); }, ms);
    return std::make_pair(std::move(t), quick);
  };
  // An empty queue gives null and leaves the lock free.
  EXPECT_EQ(q.GetHead(), nullptr);
  auto [t1, quick1] = enqueueFromOtherThread(10000);
  t1.join();
  EXPECT_TRUE(quick1);

  q.Enqueue(new Item(10));
  std::vector<int> seen;
  CKelvQueueElement* cursor = q.GetHead();
  // While the walk runs the lock is held: another producer waits.
  auto [t2, quick2] = enqueueFromOtherThread(100);
  EXPECT_FALSE(quick2);
  while (cursor) seen.push_back(static_cast<Item*>(q.GetNext(cursor))->value);
  t2.join();  // the lock was given back with the last element
  EXPECT_EQ(seen, (std::vector<int>{9, 10}));

  seen.clear();
  q.ForEach([&](CKelvQueueElement* e) { seen.push_back(static_cast<Item*>(e)->value); });
  EXPECT_EQ(seen, (std::vector<int>{9, 10, 9}));
}

// Producers and consumers on a waiting queue, as worker threads: every element arrives exactly once, and every thread stops and is joined.
TEST(KelvPendQueue, ProducersAndConsumersLoseAndDuplicateNothing) {
  kelvtest::CapturedLog log;
  CDebugLogger::GetInstance()->SetLogLevelValue(50);  // keep the queues' trace lines out
  CKelvPendQueue queue(u"work");
  static constexpr int kPerProducer = 20000;

  class Producer : public CThread {
   public:
    Producer(CKelvPendQueue& q, int id) : CThread(u"producer"), q_(q), id_(id) {}
    DWORD Run() override {
      while (!IsStopRequested() && sent < kPerProducer) q_.Enqueue(new Item(id_ * 1000000 + sent++));
      return 0;
    }
    int sent = 0;

   private:
    CKelvPendQueue& q_;
    int id_;
  };
  class Consumer : public CThread {
   public:
    explicit Consumer(CKelvPendQueue& q) : CThread(u"consumer"), q_(q) {}
    DWORD Run() override {
      while (true) {
        CKelvQueueElement* e = q_.WaitAndDequeue(20);
        if (!e) {
          if (IsStopRequested()) return 0;
          continue;
        }
        got.push_back(static_cast<Item*>(e)->value);
        delete e;
      }
    }
    std::vector<int> got;

   private:
    CKelvPendQueue& q_;
  };

  std::vector<std::unique_ptr<Producer>> producers;
  std::vector<std::unique_ptr<Consumer>> consumers;
  for (int i = 0; i < 3; ++i) producers.push_back(std::make_unique<Producer>(queue, i));
  for (int i = 0; i < 2; ++i) consumers.push_back(std::make_unique<Consumer>(queue));
  for (auto& c : consumers) ASSERT_NE(c->Start(), nullptr);
  for (auto& p : producers) ASSERT_NE(p->Start(), nullptr);

  // Each producer ends by itself after its share; a bounded run either way.
  for (auto& p : producers) EXPECT_EQ(p->WaitForExit(60000), 0);
  // The consumers drain the queue, then see the stop request on an empty wait.
  EXPECT_TRUE(kelvtest::WaitUntil([&] { return queue.IsEmpty(); }, 60000));
  for (auto& c : consumers) EXPECT_EQ(c->Stop(INFINITE), 0);

  std::set<int> all;
  size_t received = 0;
  for (auto& c : consumers) {
    received += c->got.size();
    all.insert(c->got.begin(), c->got.end());
  }
  size_t sent = 0;
  for (auto& p : producers) sent += size_t(p->sent);
  EXPECT_EQ(sent, size_t(3 * kPerProducer));
  EXPECT_EQ(received, sent);
  EXPECT_EQ(all.size(), sent);  // no duplicates
  for (size_t i = 0; i < producers.size(); ++i)
    for (int k : {0, producers[i]->sent - 1}) EXPECT_TRUE(all.count(int(i) * 1000000 + k));
  for (auto& p : producers) EXPECT_EQ(p->GetStatus(), CThread::Finished);
  for (auto& c : consumers) EXPECT_EQ(c->GetStatus(), CThread::Finished);
  EXPECT_EQ(g_alive, 0);
}
