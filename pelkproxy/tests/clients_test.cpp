// The information and configuration clients against the stand-in server: what
// they read, which calls reach the server, and how failures are explained.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "pelkproxy/deviceconfig.h"
#include "pelkproxy/device.h"
#include "pelkproxy/deviceinfo.h"
#include "outside_server/simulated_devices.h"
#include "proxy_test_support.h"

namespace {

using nsKelvPelkProxy::CDeviceConfig;
using nsKelvPelkProxy::CDeviceInfo;
using nsKelvPelkProxy::TCHAR;
using proxytest::Narrow;

// Drives the two clients, CDeviceInfo and CDeviceConfig, against a simulated server and judges
// them by return codes, by the calls the server recorded and by the log. SetUp scripts the
// configuration, parameter and connection texts and a device list, which the reading tests expect
// back through the clients. Tests that need another server state change it themselves: one
// unregisters the server, one overwrites the device list, and one lets a request end the server
// process. A text handed out by a successful read belongs to the caller, who frees it with
// delete[].
class Clients : public proxytest::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    outside_server::SimulatedDeviceScript script;
    script.config = u"DEV|Mirex|DEV|Lumo|";
    script.device_paras = {{u"Mirex", u"PARA02|Conn|TCP1|"}};
    script.conn_paras = {{u"TCP1", u"IP|10.0.0.7|"}};
    // A fatal failure in SetUp keeps the test body from running, so no test reads from a
    // half-prepared server.
    ASSERT_TRUE(outside_server::SetSimulatedDevice(script));
    // The 1 and the 19 come back as devCategory and devType in the text that GetDeviceInfo
    // returns.
    ASSERT_TRUE(outside_server::SetSimulatedDevices({{u"Mirex", 1, 19}}));
  }
};

TEST_F(Clients, InfoReadsVersionAndDeviceListOnceOpen) {
  CDeviceInfo info(nullptr, nullptr);
  ASSERT_TRUE(info.HasPelkConnection());
  TCHAR* text = nullptr;
  // Starts at 99 so that the 0 checked below can only come from the refused call, which clears the
  // count.
  std::int32_t count = 99;
  EXPECT_EQ(info.GetDeviceInfo(&text, &count), -10012);
  EXPECT_EQ(count, 0);

  EXPECT_EQ(info.Open(nullptr), -10003);
  EXPECT_EQ(info.Open(u"PelkProxy-Device"), 0);
  EXPECT_EQ(info.Open(u"Someone else"), 0);  // already open: no second call
  // The exact comparison also shows that the null user was refused before any server call, since
  // only one Open was recorded.
  EXPECT_EQ(Calls(), std::vector<std::string>{"Info.Open PelkProxy-Device"});

  ASSERT_EQ(info.GetPelkVersion(&text), 0);
  EXPECT_EQ(Narrow(text), "PELK 3.50");
  delete[] text;
  text = nullptr;
  EXPECT_EQ(info.Close(), 0);
  ASSERT_EQ(info.GetDeviceInfo(&text, &count), 0);  // Close leaves it open
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Narrow(text), "PARA02|name|Mirex|PARA02|devCategory|1|PARA02|devType|19|");
  delete[] text;
}

TEST_F(Clients, ErrorExplainsComStatusLocallyAndAsksTheServerOtherwise) {
  CDeviceInfo info(nullptr, nullptr);
  ASSERT_EQ(info.Open(u"u"), 0);
  struct Row {
    std::int32_t code;
    // As a signed 32-bit number 0x80004005 is -2147467259, the value in the log line below. -12200
    // is negative too but is not treated as a COM status, so the sign alone does not decide.
    std::int32_t isCom, system;
  } rows[] = {{static_cast<std::int32_t>(0x80004005u), 1, -1}, {5, 0, 0}, {-12200, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    // The starting values of system and isCom differ from what the rows expect, so an output left
    // unwritten is noticed.
    std::int32_t error = 1, system = 1, isCom = -1;
    TCHAR* text = nullptr;
    EXPECT_EQ(info.GetError(r.code, &error, &system, &text, &isCom), 0);
    EXPECT_EQ(isCom, r.isCom);
    EXPECT_EQ(system, r.system);
    ASSERT_NE(text, nullptr);
    // Only a COM status comes back as the error number. For other codes the server answers from
    // its own record, which here reads 0 and "no error", whatever code was passed in.
    if (r.isCom) {
      EXPECT_EQ(error, r.code);
    }
    delete[] text;
  }
  EXPECT_TRUE(Logged("COM error: ErrorNr = >-2147467259<"));
  EXPECT_TRUE(Logged("PELK Error: ErrorNr: >0<, SystemNr: >0<, ErrorText: >no error<"));
}

TEST_F(Clients, WithoutAServerTheClientsHaveNoObjectAndSayWhy) {
  // Has to happen before the clients are constructed, because they are asked for their connection
  // right afterwards.
  ASSERT_EQ(outside_server::UnregisterServer(), 0);
  CDeviceInfo info(nullptr, nullptr);
  CDeviceConfig config(nullptr, nullptr);
  EXPECT_FALSE(info.HasPelkConnection());
  EXPECT_FALSE(config.HasPelkConnection());
  EXPECT_TRUE(Logged("COM-Error: Error >-2147221164<"));  // REGDB_E_CLASSNOTREG
  // Open answers 0 even without a server object, so its result does not tell a caller that reading
  // will work; the -10012 of the next call does.
  EXPECT_EQ(info.Open(u"u"), 0);
  TCHAR* text = nullptr;
  EXPECT_EQ(info.GetPelkVersion(&text), -10012);
  EXPECT_EQ(config.Open(u"Serimate"), 0);
  EXPECT_EQ(config.GetDeviceConfig(&text), -10012);
  EXPECT_EQ(text, nullptr);
}

TEST_F(Clients, ConfigReadsConfigurationParametersAndConnections) {
  CDeviceConfig config(nullptr, nullptr);
  TCHAR* text = nullptr;
  EXPECT_EQ(config.GetDevicePara(nullptr, &text), -10003);  // before the open check
  EXPECT_EQ(config.GetDevicePara(u"Mirex", &text), -10012);
  EXPECT_EQ(config.Close(), 0);
  ASSERT_EQ(config.Open(u"Serimate"), 0);

  // Lumo appears in the configuration text but has no parameter entry in the script, so asking for
  // its parameters yields 7.
  struct Row {
    const char* what;
    std::function<std::int32_t(TCHAR**)> read;
    std::int32_t result;
    const char* text;
  } rows[] = {
      {"config", [&](TCHAR** t) { return config.GetDeviceConfig(t); }, 0, "DEV|Mirex|DEV|Lumo|"},
      {"para", [&](TCHAR** t) { return config.GetDevicePara(u"Mirex", t); }, 0, "PARA02|Conn|TCP1|"},
      {"conn", [&](TCHAR** t) { return config.GetConnPara(u"TCP1", t); }, 0, "IP|10.0.0.7|"},
      {"unknown device", [&](TCHAR** t) { return config.GetDevicePara(u"Lumo", t); }, 7, "<untouched>"},
      {"unknown section", [&](TCHAR** t) { return config.GetConnPara(u"TCP9", t); }, 7, "<untouched>"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A failing read must leave the caller's pointer alone. The marker makes that visible, while
    // successful rows start from null and must receive a new text.
    TCHAR keep[] = u"<untouched>";
    TCHAR* out = keep;
    if (r.result == 0) out = nullptr;
    EXPECT_EQ(r.read(&out), r.result);
    EXPECT_EQ(Narrow(out), r.text);
    // The marker lives on the stack and must not be freed; any other pointer came from the client.
    if (out != keep) delete[] out;
  }
  // The failure is explained before its own line.
  const std::string log = Log();
  const auto explained = log.find("PELK Error: ErrorNr: >7<, SystemNr: >0<, ErrorText: >no parameters of that name<");
  // Earlier refusals of GetDevicePara ended in -10003 and -10012, so the search for >7< finds the
  // "unknown device" row.
  const auto failed = log.find("GetDevicePara() failed, ReturnCode >7<");
  ASSERT_NE(explained, std::string::npos);
  ASSERT_NE(failed, std::string::npos);
  EXPECT_LT(explained, failed);

  // Reading the journal empties it, which keeps the earlier Open and reads out of the comparison
  // below.
  Calls();
  EXPECT_EQ(config.Close(), 0);
  EXPECT_EQ(config.Close(), 0);  // closed: no second call
  EXPECT_EQ(Calls(), std::vector<std::string>{"Config.Close"});
}

TEST_F(Clients, ConfigOpenFailureIsExplainedAndLeavesItClosed) {
  CDeviceConfig config(nullptr, nullptr);
  EXPECT_EQ(config.Open(u""), 2);
  const std::string log = Log();
  const auto explained = log.find("PELK Error: ErrorNr: >2<");
  const auto failed = log.find("Could not open config interface, ReturnCode >2<");
  ASSERT_NE(explained, std::string::npos);
  ASSERT_NE(failed, std::string::npos);
  EXPECT_LT(explained, failed);
  TCHAR* text = nullptr;
  EXPECT_EQ(config.GetDeviceConfig(&text), -10012);
}

TEST_F(Clients, InfoFailuresAreLoggedAndReturnedWithoutAskingTheErrorRecord) {
  CDeviceInfo info(nullptr, nullptr);
  EXPECT_EQ(info.Open(u""), 2);  // the server refuses a nameless user
  EXPECT_TRUE(Logged("Could not open info interface, ReturnCode >2<"));
  TCHAR* text = nullptr;
  EXPECT_EQ(info.GetPelkVersion(&text), -10012);  // still closed

  ASSERT_EQ(info.Open(u"PelkProxy-Device"), 0);
  EXPECT_TRUE(Logged("Info interface is open"));
  {
    // A device list the server cannot read.
    std::ofstream(outside_server::SimulatedDevicesPath(), std::ios::trunc) << "no count";
  }
  // A nonzero start shows that a failed read resets the count as well.
  std::int32_t count = 7;
  EXPECT_EQ(info.GetDeviceInfo(&text, &count), 3);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(Logged("GetDevice() failed, ReturnCode >3<"));
  // This client leaves explaining to its caller.
  EXPECT_FALSE(Logged("Calling info interface Error()"));
}

TEST_F(Clients, AServerThatIsGoneFailsEveryCallWithItsComText) {
  CDeviceInfo info(nullptr, nullptr);
  CDeviceConfig config(nullptr, nullptr);
  // Both clients are opened while the server lives, so the later reads pass the open check and
  // fail in the call itself, with -10004 instead of -10012.
  ASSERT_EQ(info.Open(u"PelkProxy-Device"), 0);
  ASSERT_EQ(config.Open(u"Serimate"), 0);

  // A request of the proxy device ends the server process.
  outside_server::SimulatedRequest dies;
  dies.header = u"A?DIE";
  dies.end_server = true;
  outside_server::SimulatedDeviceScript script;
  script.requests = {dies};
  ASSERT_TRUE(outside_server::SetSimulatedDevice(script));
  {
    // The device lives in its own block so that it is destroyed, and has logged its own COM error,
    // before the log size is taken below.
    nsKelvPelkProxy::CDevice device;
    ASSERT_EQ(device.Open(u"Serimate", u"Mirex", 1, 0, 0, 0, 1, 1, nullptr), 0);
    device.SendAndReceive(u"A?DIE", u"0", 2000, 2000, 1, 0);
  }

  // Each client logs the system's text of the failed call and answers -10004.
  const std::size_t before = Log().size();
  TCHAR* text = nullptr;
  EXPECT_EQ(info.GetPelkVersion(&text), -10004);
  EXPECT_EQ(config.GetDeviceConfig(&text), -10004);
  EXPECT_EQ(text, nullptr);
  const std::string log = Log().substr(before);
  std::size_t lines = 0;
  // Stepping on by one from each hit counts every occurrence; two are expected, one per client.
  for (auto at = log.find("COM-Error: >"); at != std::string::npos; at = log.find("COM-Error: >", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << log;
}

}  // namespace
