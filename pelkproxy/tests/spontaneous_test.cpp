// The proxy device's handling of spontaneous data: everything waiting in the
// announced queue goes onto the spontaneous-data queue with the queue name as its
// handle, lock-filter data is answered with the lock request and an acknowledge,
// and the header-data mode makes one-text elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "pelkproxy/device.h"
#include "proxy_test_support.h"
#include "testkit/wait.h"

namespace {

using nsKelvPelkProxy::CDevice;
using nsKelvPelkProxy::CTcharHeaderDataElement;
using proxytest::Narrow;

class Spontaneous : public proxytest::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    ASSERT_TRUE(outside_server::SetSimulatedDevice({}));
  }
  // Waits up to 20 seconds and hands the element to the caller, who asserts it before use. The
  // cast is unchecked, so the queue may hold only CTcharHeaderDataElement objects.
  static std::unique_ptr<CTcharHeaderDataElement> Next(nsKelvUtilities::CKelvPendQueue* q) {
    return std::unique_ptr<CTcharHeaderDataElement>(static_cast<CTcharHeaderDataElement*>(q->WaitAndDequeue(20000)));
  }
  // Matches a whole journal line and, unlike Calls(), leaves the journal uncleared, so several
  // checks can look at the same calls.
  bool CallSeen(const std::string& line) {
    for (const auto& c : outside_server::ReadCallJournal())
      if (c == line) return true;
    return false;
  }
};

TEST_F(Spontaneous, EveryPieceBecomesAnElementCarryingQueueNumberAndName) {
  CDevice d;
  d.SetDeviceNumber(4);
  ASSERT_EQ(d.Open(u"u", u"Mirex", 1, 0, 0, 0, 1, 1, nullptr), 0);
  nsKelvUtilities::CKelvPendQueue* q = nullptr;
  d.GetSpontaneousQueue(&q);
  ASSERT_NE(q, nullptr);
  // All three are sent before the first is taken, so the loop below also proves that order is
  // kept.
  for (const char16_t* data : {u"1", u"2", u"3"})
    ASSERT_TRUE(outside_server::SendSimulatedSpontaneous(u"Mirex", {u"S!ER01", data}));
  for (const char* data : {"1", "2", "3"}) {
    auto e = Next(q);
    ASSERT_TRUE(e);
    EXPECT_EQ(Narrow(e->GetHeaderPtr()), "S!ER01");
    EXPECT_EQ(Narrow(e->GetDataPtr()), data);
    EXPECT_EQ(Narrow(e->GetHandlePtr()), "SpontaneousQueue");
    EXPECT_EQ(e->GetDeviceNr(), 4);
    EXPECT_EQ(Narrow(e->GetDeviceName()), "Mirex");
    EXPECT_EQ(e->GetHeaderDataTyp(), 0);
  }
  EXPECT_FALSE(CallSeen("Reset SpontaneousQueue"));
}

TEST_F(Spontaneous, HeaderDataModeMakesOneTextElements) {
  CDevice d;
  // Set before Open, so the first piece is already received in this mode.
  d.ConfigSpontaneousQueue(0, 1000, 1);
  ASSERT_EQ(d.Open(u"u", u"Mirex", 1, 0, 0, 0, 1, 1, nullptr), 0);
  nsKelvUtilities::CKelvPendQueue* q = nullptr;
  d.GetSpontaneousQueue(&q);
  ASSERT_TRUE(outside_server::SendSimulatedSpontaneous(u"Mirex", {u"S!ER01", u"7"}));
  auto e = Next(q);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetHeaderDataTyp(), 1);
  // Header "S!ER01" and data "7" are joined with no separator, and the separate header stays null.
  EXPECT_EQ(Narrow(e->GetHeaderDataPtr()), "S!ER017");
  EXPECT_EQ(e->GetHeaderPtr(), nullptr);
  EXPECT_TRUE(CallSeen("ReceiveOneWithoutAck SpontaneousQueue"));  // acknowledge off
}

TEST_F(Spontaneous, LockFilterDataIsTakenWithoutAckThenLockedThenAcknowledged) {
  CDevice d;
  ASSERT_EQ(d.Open(u"u", u"Mirex", 1, 0, 0, 0, 1, 1, u"S!XW"), 0);
  nsKelvUtilities::CKelvPendQueue* q = nullptr;
  d.GetSpontaneousQueue(&q);
  outside_server::ClearCallJournal();
  ASSERT_TRUE(outside_server::SendSimulatedSpontaneous(u"Mirex", {u"S!XW05", u"1"}));
  auto e = Next(q);
  ASSERT_TRUE(e);
  // The name of the lock-filter queue is not fixed here, so it is learned from the element's
  // handle.
  const std::string queue = Narrow(e->GetHandlePtr());
  EXPECT_NE(queue, "SpontaneousQueue");
  auto calls = outside_server::ReadCallJournal();
  // The trailing space in the prefix matters: it drops plain "Receive ..." lines but keeps
  // "ReceiveWithoutAck ...".
  calls.erase(std::remove_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Receive ", 0) == 0; }),
              calls.end());
  // Header "S!XW05" is answered by "A!XW05" with data "0". Reading the journal right after the
  // element arrives works only if lock and acknowledge go out before the element is queued.
  EXPECT_EQ(calls, (std::vector<std::string>{"ReceiveWithoutAck " + queue, "Send A!XW05 0", "SendAcknowledge " + queue}));
}

TEST_F(Spontaneous, AFailedReceiveAddsNothingAndIsExplained) {
  CDevice d;
  ASSERT_EQ(d.Open(u"u", u"Mirex", 1, 0, 0, 0, 1, 1, nullptr), 0);
  nsKelvUtilities::CKelvPendQueue* q = nullptr;
  d.GetSpontaneousQueue(&q);
  // An event for a queue that holds nothing: the receive fails once, and ends.
  platform::Bstr name(u"SpontaneousQueue");
  LONG ret = -1;
  // Invoke answers S_OK although the receive fails; the failure shows only in the log and the
  // empty queue.
  EXPECT_EQ(d.Invoke(1, name.get(), &ret), S_OK);
  EXPECT_EQ(q->GetCount(), 0);
  EXPECT_TRUE(Logged("PELK Error: ErrorNr: >5<, SystemNr: >0<, ErrorText: >no data waits<"));
}

TEST_F(Spontaneous, AFailedReceiveInTheLockFilterQueueSendsNeitherLockNorAcknowledge) {
  CDevice d;
  outside_server::ClearCallJournal();
  ASSERT_EQ(d.Open(u"u", u"Mirex", 1, 0, 0, 0, 1, 1, u"S!XW"), 0);
  std::string queue;
  // The prefix with its space is 22 characters long, so the name runs from there to the next
  // space: "SetReceiveQueueFilter Q1 x" would give "Q1".
  for (const auto& c : outside_server::ReadCallJournal())
    if (c.rfind("SetReceiveQueueFilter ", 0) == 0) queue = c.substr(22, c.find(' ', 22) - 22);
  ASSERT_FALSE(queue.empty());
  outside_server::ClearCallJournal();
  // An event for the lock-filter queue while it holds nothing.
  platform::Bstr name(platform::utf8_to_utf16(queue));
  LONG ret = -1;
  EXPECT_EQ(d.Invoke(1, name.get(), &ret), S_OK);
  // Both log lines carry the receive's code 5, though the journal below shows that neither call
  // reached the server.
  EXPECT_TRUE(Logged("Sending <XCW_LOCK> failed to device >Mirex<, Handle ><, ReturnCode >5<")) << Log();
  EXPECT_TRUE(Logged("Sending <ACK> failed to device >Mirex<, Handle >" + queue + "<, ReturnCode >5<")) << Log();
  EXPECT_EQ(outside_server::ReadCallJournal(), std::vector<std::string>{"ReceiveWithoutAck " + queue});
}

TEST_F(Spontaneous, ACallersQueueWithoutOwnershipIsLeftToTheCaller) {
  // Declared outside the block so that it outlives the device that fills it.
  nsKelvUtilities::CKelvPendQueue mine(u"Mine");
  {
    CDevice d;
    d.SetSpontaneousQueue(&mine, 0);
    ASSERT_EQ(d.Open(u"u", u"Mirex", 1, 0, 0, 0, 1, 1, nullptr), 0);
    ASSERT_TRUE(outside_server::SendSimulatedSpontaneous(u"Mirex", {u"S!ER01", u"1"}));
    ASSERT_TRUE(testkit::WaitUntil([&] { return mine.GetCount() == 1; }));
    d.SetSpontaneousQueue(nullptr, 0);  // mine is not deleted
  }
  EXPECT_EQ(mine.GetCount(), 1);
  // The remaining element belongs to the test once dequeued; it is already there, so no wait is
  // needed.
  delete mine.WaitAndDequeue(0);
}

}  // namespace
