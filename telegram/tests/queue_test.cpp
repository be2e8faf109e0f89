// Queues: order, counts, the waiting queue with several readers, and walks.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "tavo_queue.h"
#include "testkit/wait.h"

namespace {

struct Item : CTavoQueueElement {
  explicit Item(int v) : value(v) {}
  int value;
};

int ValueOf(CTavoQueueElement* e) { return e ? static_cast<Item*>(e)->value : -1; }

TEST(TavoQueue, PutPutHeadGetOrderAndCount) {
  for (bool pend : {false, true}) {
    CTavoQueue plain;
    CTavoPendQueue waiting;
    CTavoQueue& q = pend ? static_cast<CTavoQueue&>(waiting) : plain;
    Item a(1), b(2), c(3);
    q.Put(&a);
    q.Put(&b);
    q.PutHead(&c);
    EXPECT_EQ(q.GetCount(), 3);
    std::vector<int> got;
    std::vector<LONG> counts;
    while (CTavoQueueElement* e = q.Get()) {
      got.push_back(ValueOf(e));
      counts.push_back(q.GetCount());
      EXPECT_EQ(e->next, nullptr);
    }
    EXPECT_EQ(got, (std::vector<int>{3, 1, 2})) << "pend=" << pend;
    EXPECT_EQ(counts, (std::vector<LONG>{2, 1, 0}));
    EXPECT_EQ(q.Get(), nullptr);
    // The queue is usable again after it ran empty.
    q.Put(&a);
    EXPECT_EQ(q.Get(), &a);
  }
}

TEST(TavoQueue, Name) {
  CTavoQueue q;
  EXPECT_STREQ(q.GetName(), "Uninitialized");
  q.SetName("LinkSendQueue(PRN1)");
  EXPECT_STREQ(q.GetName(), "LinkSendQueue(PRN1)");
  q.SetName(nullptr);
  EXPECT_EQ(q.GetName(), nullptr);
}

TEST(TavoPendQueue, WaitAndGetTimeOutZeroOnEmpty) {
  CTavoPendQueue q;
  EXPECT_EQ(q.WaitAndGet(0), nullptr);
}

TEST(TavoPendQueue, TwoPutsServeTwoTakersWithoutFurtherPut) {
  CTavoPendQueue q;
  Item a(1), b(2);
  q.Put(&a);
  q.Put(&b);
  CTavoQueueElement* first = nullptr;
  CTavoQueueElement* second = nullptr;
  std::thread t1([&] { first = q.WaitAndGet(5000); });
  t1.join();
  std::thread t2([&] { second = q.WaitAndGet(5000); });
  t2.join();
  EXPECT_EQ(first, &a);
  EXPECT_EQ(second, &b);
  EXPECT_EQ(q.WaitAndGet(0), nullptr);
}

TEST(TavoPendQueue, LeftOverSignalDoesNotEndAWaitEarly) {
  CTavoPendQueue q;
  Item a(1), b(2);
  q.Put(&a);
  q.Put(&b);
  EXPECT_EQ(q.WaitAndGet(0), &a);  // passes the signal on for b
  EXPECT_EQ(q.Get(), &b);          // taken without waiting: the signal stays set
  CTavoQueueElement* got = nullptr;
  std::atomic<pid_t> tid{0};
  std::thread reader([&] {
    tid = testkit::CurrentThreadId();
    got = q.WaitAndGet(INFINITE);
  });
  Item c(3);
  // The reader waits (had the leftover signal ended its wait, it would have ended).
  EXPECT_TRUE(testkit::WaitUntil([&] { return tid != 0 && testkit::ThreadIsBlocked(tid); }));
  q.Put(&c);
  reader.join();
  EXPECT_EQ(got, &c);
}

// A wait for ever ends when its cancellation is set, and an element already
// queued is still taken though the cancellation is set.
TEST(TavoPendQueue, ACancelledWaitEndsEmptyHanded) {
  CTavoPendQueue q;
  platform::Event cancel(true, false);
  Item marker(0);
  CTavoQueueElement* got = &marker;
  std::thread reader([&] { got = q.WaitAndGet(INFINITE, &cancel); });
  cancel.set();
  reader.join();
  EXPECT_EQ(got, nullptr);
  Item a(1);
  q.Put(&a);
  EXPECT_EQ(q.WaitAndGet(INFINITE, &cancel), &a);
}

TEST(TavoPendQueue, OneProducerTwoConsumersGetEveryElementOnce) {
  constexpr int kItems = 2000;
  CTavoPendQueue q;
  std::vector<Item> items;
  items.reserve(kItems);
  for (int i = 0; i < kItems; ++i) items.emplace_back(i);
  Item stop(-1);  // each consumer ends on it and puts it back for the other

  std::vector<int> seen[2];
  auto consume = [&](int k) {
    for (;;) {
      CTavoQueueElement* e = q.WaitAndGet(10000);
      ASSERT_NE(e, nullptr) << "consumer " << k << " timed out";
      if (e == &stop) {
        q.Put(&stop);
        return;
      }
      seen[k].push_back(ValueOf(e));
    }
  };
  std::thread c1(consume, 0), c2(consume, 1);
  std::thread producer([&] {
    for (auto& item : items) q.Put(&item);
    q.Put(&stop);
  });
  producer.join();
  c1.join();
  c2.join();

  std::set<int> all;
  for (auto& s : seen) {
    for (size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1], s[i]);  // each reader sees queue order
    all.insert(s.begin(), s.end());
  }
  EXPECT_EQ(all.size(), static_cast<size_t>(kItems));
  EXPECT_EQ(seen[0].size() + seen[1].size(), static_cast<size_t>(kItems));
  EXPECT_EQ(q.Get(), &stop);
  EXPECT_EQ(q.GetCount(), 0);
}

// True when another thread can take the queue's lock now.
bool LockFree(CTavoPendQueue& q) {
  bool got = false;
  std::thread t([&] {
    got = q.Lock().TryEnter();
    if (got) q.Lock().Leave();
  });
  t.join();
  return got;
}

TEST(TavoPendQueue, GetFirstGetNextWalkReleasesTheLockAtItsEnd) {
  CTavoPendQueue q;
  EXPECT_EQ(q.GetFirst(), nullptr);  // empty: the lock is given back at once
  EXPECT_TRUE(LockFree(q));

  Item a(1), b(2);
  q.Put(&a);
  q.Put(&b);
  std::vector<int> walked;
  CTavoQueueElement* pos = q.GetFirst();
  while (pos) walked.push_back(ValueOf(q.GetNext(pos)));
  EXPECT_EQ(walked, (std::vector<int>{1, 2}));
  EXPECT_TRUE(LockFree(q));
  EXPECT_EQ(q.GetCount(), 2);
}

TEST(TavoPendQueue, WalkStoppedEarlyGivesTheLockBack) {
  CTavoPendQueue q;
  Item a(1), b(2), c(3);
  q.Put(&a);
  q.Put(&b);
  q.Put(&c);
  {
    CTavoPendQueue::Walk walk(q);
    EXPECT_EQ(ValueOf(walk.Next()), 1);
    EXPECT_EQ(ValueOf(walk.Next()), 2);
  }  // stopped before the end
  EXPECT_TRUE(LockFree(q));
  std::vector<int> all;
  for (CTavoPendQueue::Walk walk(q); auto* e = walk.Next();) all.push_back(ValueOf(e));
  EXPECT_EQ(all, (std::vector<int>{1, 2, 3}));
}

}  // namespace
