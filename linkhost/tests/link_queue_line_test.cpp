// The line of a link's send queue: a putting thread may write a telegram itself
// only while nothing is queued and nobody else writes, and the sender's thread
// never takes a telegram past a caller that holds the line.
#include <atomic>
#include <chrono>
#include <thread>

#include "linkhost/tavo_driver_results.h"
#include "links/tavo_link_queue.h"
#include "tel_test_support.h"

namespace {

// Drives one send queue through the hand-over of its line between a caller and the sender. A
// caller gets the line with TryHoldLine, the sender gets it together with a telegram from
// TakeHoldingLine, and both give it back with ReleaseLine. Each test gets a fresh queue, on which
// direct sending is off until SetDirectSending(true).
class LinkQueueLineTest : public TelTest {
 protected:
  void SetUp() override {
    TelTest::SetUp();
    queue_ = std::make_unique<CTavoLinkQueue>("LinkSendQueue(LineDev)");
  }
  void TearDown() override {
    queue_.reset();
    TelTest::TearDown();
  }
  std::unique_ptr<CTavoLinkQueue> queue_;
};

TEST_F(LinkQueueLineTest, ACallerHoldsTheLineOnlyWhenAllowedIdleAndNothingIsQueued) {
  EXPECT_FALSE(queue_->TryHoldLine()) << "off until the sender allows it";
  queue_->SetDirectSending(true);
  ASSERT_TRUE(queue_->TryHoldLine());
  EXPECT_FALSE(queue_->TryHoldLine()) << "one writer at a time";
  queue_->ReleaseLine();

  TelPtr waiting(CreateTel(nullptr, nullptr, 0, 20));
  queue_->Put(waiting.get());
  EXPECT_FALSE(queue_->TryHoldLine()) << "a queued telegram goes first";
  // Taking a telegram also takes the line, so a ReleaseLine has to follow before a caller can
  // write again.
  EXPECT_EQ(queue_->TakeHoldingLine(0), waiting.get());
  EXPECT_FALSE(queue_->TryHoldLine()) << "the sender's thread holds the line while it sends";
  queue_->ReleaseLine();
  EXPECT_TRUE(queue_->TryHoldLine());
  queue_->ReleaseLine();

  queue_->PutMarker();
  EXPECT_TRUE(queue_->IsMarkerTel(queue_->TakeHoldingLine(0)));
  EXPECT_TRUE(queue_->TryHoldLine()) << "the marker leaves the line free";
  queue_->ReleaseLine();
}

TEST_F(LinkQueueLineTest, TheSenderTakesNothingWhileACallerWritesAndWakesWhenItHasDone) {
  queue_->SetDirectSending(true);
  ASSERT_TRUE(queue_->TryHoldLine());
  TelPtr next(CreateTel(nullptr, nullptr, 0, 20));
  queue_->Put(next.get());
  // The wait of 20 runs out with null although a telegram is queued; the telegram stays there for
  // the next take.
  EXPECT_EQ(queue_->TakeHoldingLine(20), nullptr);

  std::atomic<CTavoTel*> taken{nullptr};
  // The long limit lets the release end the wait, not the timeout. The thread may start waiting
  // before or after the release; both orders yield the telegram.
  std::thread sender([&] { taken = queue_->TakeHoldingLine(20000); });
  queue_->ReleaseLine();
  sender.join();
  EXPECT_EQ(taken.load(), next.get());
  queue_->ReleaseLine();
}

TEST_F(LinkQueueLineTest, EndingDirectSendingWaitsForTheCallerThatHoldsTheLine) {
  queue_->SetDirectSending(true);
  ASSERT_TRUE(queue_->TryHoldLine());
  std::atomic<bool> released{false};
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    queue_->SetDirectSending(false);
    EXPECT_TRUE(released.load()) << "returned while a caller still wrote";
    ended = true;
  });
  // Set before the release: in the other order the stopper could return in between and still read
  // false.
  released = true;
  queue_->ReleaseLine();
  stopper.join();
  EXPECT_TRUE(ended.load());
  EXPECT_FALSE(queue_->TryHoldLine());
}

TEST_F(LinkQueueLineTest, AClosedQueueRefusesTheLineAndCompletesLaterTelegrams) {
  queue_->SetDirectSending(true);
  queue_->Close(TAVO_RC_TRANSFER);
  EXPECT_FALSE(queue_->TryHoldLine());
  queue_->SetDirectSending(true);
  EXPECT_FALSE(queue_->TryHoldLine()) << "closed stays closed";

  TelPtr late(CreateTel(nullptr, nullptr, 0, 20));
  // The event must exist before Put, because a closed queue completes the telegram inside that
  // call.
  late->CreateSendEvent();
  queue_->Put(late.get());
  EXPECT_EQ(late->SendEvent()->Wait(0), 0);
  EXPECT_EQ(late->sendResult, TAVO_RC_TRANSFER);
}

}  // namespace
