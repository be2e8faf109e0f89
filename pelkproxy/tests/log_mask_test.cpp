// Stored password records never reach the proxy device's log: not in the lines of
// requests and answers, not in an error's report of the last answer, not when
// answers left on the queue are dropped at Close.
#include <gtest/gtest.h>

#include "pelkproxy/device.h"
#include "pelkproxy/pelk_server.h"
#include "proxy_test_support.h"

namespace {

using nsKelvPelkProxy::CDevice;
using nsKelvPelkProxy::OutBstr;
using outside_server::SimulatedDeviceScript;
using outside_server::SimulatedRequest;

class LogMask : public proxytest::ServerFixture {};

TEST_F(LogMask, PasswordRecordsAreShownAsStars) {
  SimulatedDeviceScript s;
  SimulatedRequest read;
  read.header = u"?WVDD|WW0C|82|WT25||LX02";
  read.answers = {{u"WVDD|WW0C|82|WT25|SECRETREC|LX02", u""}};
  SimulatedRequest refused;
  refused.header = u"!SL80|1";
  refused.send_result = 7;
  s.requests = {read, refused};
  ASSERT_TRUE(outside_server::SetSimulatedDevice(s));

  CDevice d;
  ASSERT_EQ(d.Open(u"u", u"Mirex", 1, 0, 0, 0, 1, 1, nullptr), 0);
  EXPECT_EQ(d.SendAndReceiveOne(u"?WVDD|WW0C|82|WT25||LX02", 2000, 2000, 1, 0), 0);
  OutBstr handle;
  std::int32_t status = 0;
  EXPECT_EQ(d.SendRequestOne(u"!WVDD|WW0C|82|WT70|SECRETNEW|LX02", handle.put(), 2000, &status, 0), 0);
  EXPECT_EQ(d.SendRequest(u"A!WT25", u"SECRETDATA", handle.put(), 2000, &status, 0), 0);
  EXPECT_EQ(d.SendAndReceiveOne(u"!SL80|1", 2000, 2000, 1, 0), 7);  // the error shows the last answer
  EXPECT_EQ(d.Close(), 0);  // drops the answer still on the queue

  EXPECT_TRUE(Logged("HeaderData >WVDD|WW0C|82|WT25|***|LX02<"));
  EXPECT_TRUE(Logged("HeaderData >!WVDD|WW0C|82|WT70|***|LX02<"));
  EXPECT_TRUE(Logged("Header >A!WT25<, Data >***<"));
  EXPECT_TRUE(Logged("deleting headerdata >WVDD|WW0C|82|WT25|***|LX02<"));
  for (const char* secret : {"SECRETREC", "SECRETNEW", "SECRETDATA"}) EXPECT_FALSE(Logged(secret)) << secret;
  // Other fields stay readable.
  EXPECT_TRUE(Logged("HeaderData >!SL80|1<"));
}

}  // namespace
