// The port monitor's device client against the real communication server and the
// simulated printer over TCP/IP on loopback: LumoDevice opens the device at the
// linkhost program (started by the object layer), locks it, reads the software
// version and the status, unlocks it and closes. The same telegrams are then
// found, in order, in the server's communication trace of the device and in the
// simulated printer's command record. A negative acknowledgement of the printer
// reaches the monitor's result the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "device/lumo_device.h"
#include "e2e_support.h"
#include "platform/profile.h"
#include "platform/test_root.h"
#include "settings/monitor_paths.h"
#include "tavo_error_log.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "testkit/child_process.h"

namespace {

constexpr WORD XL04 = 0xA204, XL05 = 0xA205, XL07 = 0xA207, WT0C = 0x970C, PL03 = 0x3203;

// One telegram of the trace as the test checks it: its sender's address, its
// first command code, and for an acknowledgement the code it acknowledges.
struct TracedTel {
  BYTE from = 0;
  WORD code = 0;
  bool ack = false;
  WORD acknowledged = 0;  // for a negative one: the refused request's code
  WORD returnCode = 0, debugCode = 0;
  std::string text;  // the first text operand (version)
  std::optional<DWORD> value;  // a 4-byte value after the code
};

// The telegrams of the device's trace files ("aedv(<device>)<dd>-<n>.log" in the
// server's log folder), in the order written.
std::vector<TracedTel> ReadTrace(const std::string& device) {
  std::vector<TracedTel> tels;
  std::string folder;
  EXPECT_TRUE(GetLogFolder(folder));
  for (const auto& entry : platform::find_files(folder + "\\aedv(" + device + ")*.log")) {
    std::string content;
    EXPECT_TRUE(platform::read_whole_file(folder + "\\" + entry.name, &content));
    std::size_t at = 0;
    while (at < content.size()) {
      std::size_t end = content.find("\r\n", at);
      if (end == std::string::npos) end = content.size();
      const std::string line = content.substr(at, end - at);
      at = end + 2;
      // "dd.mm hh:mm:ss:mmm " and the telegram's hex text.
      const std::size_t blank = line.rfind(' ');
      if (blank == std::string::npos) continue;
      std::string hex = line.substr(blank + 1);
      TavoBuffer record{};
      record.data = reinterpret_cast<BYTE*>(hex.data());
      record.length = static_cast<WORD>(hex.size());
      CTavoTel* tel = nullptr;
      EXPECT_EQ(CTavoTelConverter::AsciiToTavoTel(&record, &tel), 0) << line;
      if (!tel) continue;
      TracedTel traced;
      WORD headerWord = 0;
      BYTE to = 0;
      tel->GetHeader(&headerWord, &traced.from, &to);
      traced.ack = tel->IsAck(&traced.acknowledged, &traced.returnCode, &traced.debugCode);
      tel->StartRead();
      tel->GetWord(&traced.code);
      if (traced.code == WT0C) {
        tel->GetTxt(traced.text);
      } else if (((traced.code >> 8) & 7) == 2) {
        WORD high = 0, low = 0;
        if (tel->GetWord(&high) && tel->GetWord(&low)) traced.value = DWORD(high) << 16 | low;
      }
      tels.push_back(traced);
      FreeTel(tel);
    }
  }
  return tels;
}

// The simulated printer (with the faults of `script`) on a loopback address of
// this process's own, the linkhost program registered, the server's trace of the
// device "Lumo1" switched on, and the monitor's device time-out raised for a
// loaded machine.
class PortMonitorDeviceEndToEnd : public ::testing::Test {
 protected:
  void Start(const std::string& script) {
    const std::string address = e2e::OwnLoopbackAddress(80);
    e2e::WriteConfig(kTavoDeviceFileName,
                     "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=Linkhost\n"
                     "[Lumo1]\ntyp=5\nid=2\nipAddr=" + address +
                         "\nempfPort=0\nforceOpenDevice=1\naedvsave=1\n");
    ASSERT_TRUE(platform::WritePrivateProfileStringA("General", "TAVODRVDeviceTimeout", "20000",
                                                     getSettingsFilePath().c_str()));
    // The server writes its traces into the log folder the installation made.
    std::string logFolder;
    ASSERT_TRUE(GetLogFolder(logFolder));
    ASSERT_EQ(platform::create_directories(logFolder), 0u);
    const std::string scriptFile = root_.path() + "/printer.script";
    ASSERT_TRUE(platform::write_file_atomic(scriptFile, script));
    e2e::StartLumosim(&printer_, {"--tcp", address, "--script", scriptFile, "--out", printed_}, root_.path());
    if (HasFatalFailure()) return;
    e2e::RegisterLinkhost(root_.path());
  }

  // Waits for the server to end with its last object (its trace is complete
  // then) and stops the printer; the server's trace of "Lumo1".
  std::vector<TracedTel> Finish() {
    EXPECT_EQ(NextDescendantExit(20000, printer_.pid()), std::optional<int>(0));
    EXPECT_TRUE(printer_.terminate());
    EXPECT_EQ(printer_.wait(5000), WAIT_OBJECT_0);
    TavoTelMgrInit();
    std::vector<TracedTel> trace = ReadTrace("Lumo1");
    TavoTelMgrExit();
    return trace;
  }

  // Expects the entries, in order, in the printer's command record.
  void ExpectRecord(const std::vector<std::string>& entries) {
    std::string record;
    ASSERT_TRUE(platform::read_whole_file(printed_ + "/commands.txt", &record));
    std::size_t from = 0;
    for (const auto& entry : entries) {
      const auto found = record.find(entry + "\n", from);
      ASSERT_NE(found, std::string::npos) << entry << "\nin\n" << record;
      from = found + entry.size();
    }
  }

  platform::TestRoot root_;
  const std::string printed_ = root_.path() + "/printed";
  // The servers the object layer starts, and the printer, end with the test.
  testkit::Descendants descendants_;
  testkit::ScopedProcess printer_;
};

TEST_F(PortMonitorDeviceEndToEnd, LocksReadsVersionAndStatusAndUnlocksThroughTheServer) {
  Start("");
  if (HasFatalFailure()) return;

  {
    LumoDevice device(80160, nullptr);
    ASSERT_EQ(device.getInitError(), 0);
    ASSERT_EQ(device.openDevice(u"Lumo1"), 0);
    EXPECT_EQ(device.getTelMaxSize(), 1900) << "the TCP/IP link's 2000 bytes less 100";
    ASSERT_EQ(device.reserve(), 0);
    EXPECT_EQ(device.lockHandle(), 0x1001u);
    DWORD major = 0, minor = 0;
    EXPECT_EQ(device.queryVersion(&major, &minor), 0);
    EXPECT_EQ(major, 8u);
    EXPECT_EQ(minor, 60u);
    DWORD status = 99;
    EXPECT_EQ(device.queryStatus(&status), 0);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(device.release(), 0);
    EXPECT_EQ(device.lockHandle(), 0u);
    EXPECT_EQ(device.closeDevice(), 0);
  }
  // The server's trace: each exchange's request (from the server's own address 1)
  // and its answer (from the printer's id 2), the exchanges in order, after the
  // server's own probe at the open. Within an exchange either may come first: the
  // server traces a request once its link reports it sent, and the answer may be
  // traced by then.
  const std::vector<TracedTel> trace = Finish();
  using Match = bool (*)(const TracedTel&);
  struct Exchange {
    const char* what;
    Match request, answer;
  };
  const Exchange exchanges[] = {
      {"lock", [](const TracedTel& t) { return t.from == 1 && t.code == XL04 && t.value == DWORD(0); },
       [](const TracedTel& t) { return t.from == 2 && t.code == XL04 && t.value == DWORD(0x1001); }},
      {"version", [](const TracedTel& t) { return t.from == 1 && t.code == WT0C && t.text == " "; },
       [](const TracedTel& t) { return t.from == 2 && t.code == WT0C && t.text == "8.60"; }},
      {"status", [](const TracedTel& t) { return t.from == 1 && t.code == PL03; },
       [](const TracedTel& t) { return t.from == 2 && t.code == PL03 && t.value == DWORD(0); }},
      {"unlock", [](const TracedTel& t) { return t.from == 1 && t.code == XL05 && t.value == DWORD(0x1001); },
       [](const TracedTel& t) { return t.from == 2 && t.ack && t.acknowledged == XL05; }},
  };
  std::size_t at = 0;
  for (const auto& e : exchanges) {
    std::size_t request = at, answer = at;
    while (request < trace.size() && !e.request(trace[request])) ++request;
    while (answer < trace.size() && !e.answer(trace[answer])) ++answer;
    ASSERT_LT(request, trace.size()) << "request not in the trace (in order): " << e.what;
    ASSERT_LT(answer, trace.size()) << "answer not in the trace (in order): " << e.what;
    at = std::max(request, answer) + 1;
  }

  // The printer's record of the same commands.
  ExpectRecord({"A204 XL04 lock -> handle 0x00001001", "970C WT0C version -> 8.60", "3203 PL03 status -> 0",
                "A205 XL05 unlock handle 0x00001001 -> acknowledged"});
}

// The printer refuses the page clear for want of a handle (return code 161): the
// monitor reads the return code from the negative acknowledgement and drops its
// lock handle.
TEST_F(PortMonitorDeviceEndToEnd, APageClearRefusedForWantOfAHandleDropsTheLock) {
  Start("fault nak XL07 161 0x4A80\n");
  if (HasFatalFailure()) return;
  {
    LumoDevice device(80160, nullptr);
    ASSERT_EQ(device.openDevice(u"Lumo1"), 0);
    ASSERT_EQ(device.reserve(), 0);
    EXPECT_EQ(device.clearPage(), 2020);
    EXPECT_EQ(device.lockHandle(), 0u);
    EXPECT_EQ(device.closeDevice(), 0);
  }
  const std::vector<TracedTel> trace = Finish();
  // The refusal as the server carried it: refused request, return and debug code.
  const auto refusal = std::find_if(trace.begin(), trace.end(), [](const TracedTel& t) {
    return t.from == 2 && t.code == 0x4600;
  });
  ASSERT_NE(refusal, trace.end());
  EXPECT_FALSE(refusal->ack);
  EXPECT_EQ(refusal->acknowledged, XL07);
  EXPECT_EQ(refusal->returnCode, 161);
  EXPECT_EQ(refusal->debugCode, 0x4A80);
  ExpectRecord({"A204 XL04 lock -> handle 0x00001001", "970C WT0C version -> 8.60",
                "A207 XL07 write -> negative acknowledgement return 161 debug 0x4A80 (fault)"});
}

}  // namespace
