// The communication client and its event sink against the stand-in server: the
// order of its checks, the arguments the server receives, and events delivered on
// a thread of the client while the handler calls the server again.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "pelkproxy/pelk_server.h"
#include "pelkproxy/pelkcommunication.h"
#include "proxy_test_support.h"
#include "testkit/child_process.h"
#include "testkit/wait.h"

namespace {

using nsKelvPelkProxy::CPelkCommunication;
using nsKelvPelkProxy::OutBstr;

// A client whose handler receives what the event announces, as the proxy device does.
class Client : public CPelkCommunication {
 public:
  LONG OnPelkDataArrival(BSTR queue) override {
    std::lock_guard lock(mutex);
    handler_thread = std::this_thread::get_id();
    std::int32_t status = 2;
    while (status == 2) {
      OutBstr header, data;
      const std::u16string q(queue, platform::SysStringLen(queue));
      if (Receive(header.put(), data.put(), q.c_str(), 1000, &status) != 0) break;
      received.push_back(platform::utf16_to_utf8(std::u16string(header.get()) + u"/" + data.get()));
    }
    ++events;
    return 0;
  }
  std::mutex mutex;
  std::thread::id handler_thread;
  std::vector<std::string> received;
  std::atomic<int> events{0};
};

class Communication : public proxytest::ServerFixture {};

TEST_F(Communication, OpenChecksInOrderAndHandsTheServerTypeBeforeAccess) {
  Client c;
  ASSERT_TRUE(c.HasPelkConnection());
  EXPECT_EQ(c.Close(), 0);  // never opened: no call
  EXPECT_EQ(c.Open(nullptr, u"Mirex", 1, 0), -10003);
  EXPECT_TRUE(Calls().empty());

  EXPECT_EQ(c.Open(u"u", u"Mirex", 1, 0), 0);
  EXPECT_TRUE(c.IsOpen());
  EXPECT_EQ(c.Open(u"u", u"Mirex", 1, 0), -10013);
  EXPECT_EQ(Calls(), std::vector<std::string>{"Open u Mirex 0 1"});
  EXPECT_EQ(c.Close(), 0);
  EXPECT_FALSE(c.IsOpen());
}

TEST_F(Communication, ARefusedOpenIsReturnedAsItCameAndLeavesItClosed) {
  outside_server::SimulatedDeviceScript script;
  script.refused_devices = {u"Mirex"};
  ASSERT_TRUE(outside_server::SetSimulatedDevice(script));
  Client c;
  EXPECT_EQ(c.Open(u"u", u"Mirex", 1, 0), -12200);
  EXPECT_FALSE(c.IsOpen());
  // The error record is there on a closed object, as long as the server object is.
  std::int32_t error = 0, system = 1;
  OutBstr text;
  EXPECT_EQ(c.Error(&error, &system, text.put()), 0);
  EXPECT_EQ(error, -12200);
  EXPECT_EQ(c.Close(), 0);
}

TEST_F(Communication, PassThroughsRefuseAClosedObjectAndNullTexts) {
  Client c;
  OutBstr handle;
  std::int32_t status = 0;
  EXPECT_EQ(c.Send(u"A?GW0C", u"0", handle.put(), 100, &status), -10012);
  ASSERT_EQ(c.Open(u"u", u"Mirex", 1, 0), 0);
  EXPECT_EQ(c.Send(nullptr, u"0", handle.put(), 100, &status), -10003);
  EXPECT_EQ(c.SetReceiveQueueFilter(u"Q", nullptr), -10003);
  EXPECT_EQ(c.Reset(nullptr), -10003);
  std::int16_t unicode = 7;
  EXPECT_EQ(c.IsUnicodeDevice(&unicode), 0);
  EXPECT_EQ(unicode, 1);
}

TEST_F(Communication, WithoutAServerOpenAnswersNoServerObject) {
  ASSERT_EQ(outside_server::UnregisterServer(), 0);
  Client c;
  EXPECT_FALSE(c.HasPelkConnection());
  EXPECT_EQ(c.Open(nullptr, nullptr, 1, 0), -10006);
  std::int32_t e = 0, s = 0;
  OutBstr text;
  EXPECT_EQ(c.Error(&e, &s, text.put()), -10012);
}

TEST_F(Communication, AnEventOfAnotherDispatchNumberIsIgnored) {
  Client c;
  platform::Bstr queue(u"SpontaneousQueue");
  LONG ret = 5;
  EXPECT_EQ(c.Invoke(2, queue.get(), &ret), S_OK);
  EXPECT_EQ(ret, 5);
  EXPECT_EQ(c.events, 0);
}

TEST_F(Communication, EventsArriveOnAClientThreadWhoseHandlerCallsTheServerAgain) {
  Client c;
  ASSERT_EQ(c.Open(u"u", u"Mirex", 1, 0), 0);
  ASSERT_TRUE(outside_server::SendSimulatedSpontaneous(u"Mirex", {u"S!XX01", u"1"}));
  ASSERT_TRUE(outside_server::SendSimulatedSpontaneous(u"Mirex", {u"S!XX02", u"2"}));
  ASSERT_TRUE(testkit::WaitUntil([&] {
    std::lock_guard lock(c.mutex);
    return c.received.size() == 2;
  }));
  std::lock_guard lock(c.mutex);
  EXPECT_EQ(c.received, (std::vector<std::string>{"S!XX01/1", "S!XX02/2"}));
  EXPECT_NE(c.handler_thread, std::this_thread::get_id());
}

TEST_F(Communication, AClosedObjectGetsNoMoreEvents) {
  Client c;
  ASSERT_EQ(c.Open(u"u", u"Mirex", 1, 0), 0);
  ASSERT_EQ(c.Close(), 0);
  Calls();
  ASSERT_TRUE(outside_server::SendSimulatedSpontaneous(u"Mirex", {u"S!XX01", u"1"}));
  // Opened again under another name, so the data above waits for nobody; a new
  // item for the new name proves the server is past its look at the spool.
  ASSERT_EQ(c.Open(u"u", u"Lumo", 1, 0), 0);
  ASSERT_TRUE(outside_server::SendSimulatedSpontaneous(u"Lumo", {u"S!XX09", u"9"}));
  ASSERT_TRUE(testkit::WaitUntil([&] { return c.events.load() >= 1; }));
  std::lock_guard lock(c.mutex);
  EXPECT_EQ(c.received, std::vector<std::string>{"S!XX09/9"});
}

// The server may give back its last reference on the sink after the client object
// is gone: here it is still announcing data to a handler when the object is
// destroyed, and lets go of the sink once the handler has returned.
TEST_F(Communication, TheServerMayLetGoOfTheSinkAfterTheObjectIsGone) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // the server, started through activation, ends as our child
  struct Gate {
    std::atomic<bool> entered{false}, open{false};
  };
  // Its handler waits at the gate and, once through, no longer touches the object.
  class Held : public CPelkCommunication {
   public:
    explicit Held(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
    LONG OnPelkDataArrival(BSTR) override {
      const std::shared_ptr<Gate> gate = gate_;
      gate->entered = true;
      testkit::WaitUntil([&] { return gate->open.load(); });
      return 0;
    }

   private:
    std::shared_ptr<Gate> gate_;
  };
  auto gate = std::make_shared<Gate>();
  auto* client = new Held(gate);
  ASSERT_EQ(client->Open(u"u", u"Mirex", 1, 0), 0);
  ASSERT_TRUE(outside_server::SendSimulatedSpontaneous(u"Mirex", {u"S!XX01", u"1"}));
  ASSERT_TRUE(testkit::WaitUntil([&] { return gate->entered.load(); }));
  Calls();
  {
    std::jthread destroy([client] { delete client; });
    // The object has closed the device (and unadvised its sink) on the server,
    // whose announcement still holds the sink.
    EXPECT_TRUE(testkit::WaitUntil([&] {
      const auto calls = outside_server::ReadCallJournal();
      return std::find(calls.begin(), calls.end(), "Close") != calls.end();
    }));
    gate->open = true;
  }
  // The server ends with its object, after its last release of the sink.
  EXPECT_EQ(testkit::NextDescendantExit(20000), std::optional<int>(0));
}

}  // namespace
