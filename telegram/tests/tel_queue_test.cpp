// The telegram queue: names, the marker and its guard, the remaining telegrams at
// destruction, and a producer and a consumer thread passing telegrams.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tavo_tel_queue.h"
#include "tavo_thread.h"
#include "tel_test_support.h"
#include "testkit/wait.h"
#include "text_match.h"

namespace {

class TelQueueTest : public TelTest {};

TEST_F(TelQueueTest, MarkerWakesABlockedReaderAndCarriesTheNameOnlyWhileQueued) {
  CTavoTelQueue queue("LinkSendQueue(PRN1)");
  CTavoTel* got = nullptr;
  std::atomic<pid_t> tid{0};
  std::thread reader([&] {
    tid = testkit::CurrentThreadId();
    got = queue.Get(INFINITE);
  });
  EXPECT_TRUE(testkit::WaitUntil([&] { return tid != 0 && testkit::ThreadIsBlocked(tid); }));
  queue.PutMarker();
  reader.join();
  ASSERT_TRUE(queue.IsMarkerTel(got));
  EXPECT_EQ(got->queueName, nullptr);

  queue.PutMarker();
  EXPECT_STREQ(queue.GetMarkerTel()->queueName, "LinkSendQueue(PRN1)");
  EXPECT_TRUE(queue.IsMarkerTel(queue.Get(0)));
}

TEST_F(TelQueueTest, MarkerPutTwiceIsQueuedOnce) {
  CTavoTelQueue queue("Q");
  TelPtr a(TavoCreateTel(1, 10));
  queue.PutMarker();
  queue.Put(a.get());
  queue.Put(queue.GetMarkerTel());  // a second wake-up while the first waits
  queue.PutHead(queue.GetMarkerTel());
  EXPECT_EQ(queue.GetCount(), 2);
  EXPECT_TRUE(queue.IsMarkerTel(queue.Get(0)));
  EXPECT_EQ(queue.Get(0), a.get());
  EXPECT_EQ(queue.Get(0), nullptr);
  EXPECT_EQ(queue.GetCount(), 0);
  // Once taken, the marker can be put again.
  queue.PutMarker();
  EXPECT_EQ(queue.GetCount(), 1);
  EXPECT_TRUE(queue.IsMarkerTel(queue.Get(0)));
}

TEST_F(TelQueueTest, DestructionReportsAndFreesTheRemainingTelegrams) {
  CTavoTelMgr* pool = TavoTelMgrGet();
  size_t before = pool->GetCount();
  {
    CTavoTelQueue queue("ReceiveQueue(PRN1)");
    queue.PutMarker();
    for (int i = 0; i < 2; ++i) {
      CTavoTel* tel = CreateTel("spoolgate", "PRN1", 1, 8);
      ASSERT_EQ(tel->PutWCom(0x4101, WORD(i)), 0);
      tel->PrepareToSend(5, 7);
      queue.Put(tel);
    }
    EXPECT_EQ(pool->GetCount(), before + 2);
  }
  EXPECT_EQ(pool->GetCount(), before);
  EXPECT_EQ(CountEntries(TAVO_LOG_ERROR, "CTavoTelQueue::~CTavoTelQueue(ReceiveQueue(PRN1)): remaining telegrams"), 1u);
  // One telegram entry each, stamped with the queue's name; the marker is not reported.
  const std::string text = LogText();
  const std::string prefix = "NORMAL; Device PRN1, Queue ReceiveQueue(PRN1): ";
  std::vector<std::string> hex;
  for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    size_t start = at + prefix.size();
    hex.push_back(text.substr(start, text.find(';', start) - start));
  }
  ASSERT_EQ(hex.size(), 2u);
  EXPECT_TRUE(TextMatches(hex[0], "????????41010000")) << hex[0];
  EXPECT_TRUE(TextMatches(hex[1], "????????41010001")) << hex[1];
}

// Reads its queue until it is asked to stop; the stop request wakes it with the marker.
class Consumer : public CThread {
 public:
  explicit Consumer(CTavoTelQueue& q) : queue_(q) {}
  void TerminateRequestPoster() override { queue_.PutMarker(); }
  DWORD Run() override {
    while (!IsTerminationRequested()) {
      CTavoTel* tel = queue_.Get(INFINITE);
      if (!tel) return 1;
      if (queue_.IsMarkerTel(tel)) {
        ++markers;
        continue;
      }
      received.push_back(tel->Buffer()[7]);
      FreeTel(tel);
    }
    return 0;
  }
  std::vector<int> received;
  std::atomic<int> markers{0};

 private:
  CTavoTelQueue& queue_;
};

class Producer : public CThread {
 public:
  Producer(CTavoTelQueue& q, int count) : queue_(q), count_(count) {}
  DWORD Run() override {
    for (int i = 0; i < count_ && !IsTerminationRequested(); ++i) {
      CTavoTel* tel = CreateTel("spoolgate", "PRN1", 1, 8);
      if (!tel) return 2;
      tel->PutWCom(0x4101, WORD(i));
      tel->PrepareToSend(5, 7);
      queue_.Put(tel);
    }
    return 0;
  }

 private:
  CTavoTelQueue& queue_;
  int count_;
};

TEST_F(TelQueueTest, ProducerAndConsumerThreadsAndADoubleStopThroughTheMarker) {
  CTavoTelQueue queue("ClientProxyQueue(spoolgate, PRN1, 1)");
  Consumer consumer(queue);
  Producer producer(queue, 200);
  ASSERT_NE(consumer.Start("Consumer"), nullptr);
  ASSERT_NE(producer.Start("Producer"), nullptr);
  EXPECT_EQ(producer.WaitForEnd(10000), 0);

  // Wait until everything is consumed, then wake the consumer once without a stop
  // request and stop it: the marker is put twice in a row.
  EXPECT_TRUE(testkit::WaitUntil([&] { return queue.GetCount() == 0; }));
  queue.PutMarker();
  EXPECT_EQ(consumer.Stop(10000), 0);
  producer.Kill();  // both have ended: joins them
  consumer.Kill();
  EXPECT_EQ(producer.GetExitCode(), 0u);
  EXPECT_EQ(consumer.GetExitCode(), 0u);
  ASSERT_EQ(consumer.received.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(consumer.received[i], i & 0xFF);
  EXPECT_GE(consumer.markers.load(), 1);

  // The queue is sound: at most the marker is left, and it still works.
  while (CTavoTel* tel = queue.Get(0)) EXPECT_TRUE(queue.IsMarkerTel(tel));
  EXPECT_EQ(queue.GetCount(), 0);
  TelPtr t(TavoCreateTel(1, 4));
  queue.Put(t.get());
  queue.PutMarker();
  EXPECT_EQ(queue.Get(0), t.get());
  EXPECT_TRUE(queue.IsMarkerTel(queue.Get(0)));
  EXPECT_EQ(queue.Get(0), nullptr);
}

}  // namespace
