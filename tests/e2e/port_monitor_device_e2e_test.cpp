// The port monitor's device client against the real communication server and the
// simulated printer over TCP/IP on loopback: LumoDevice opens the device at the
// linkhost program (started by the object layer), locks it, reads the software
// version and the status, unlocks it and closes. The same telegrams are then
// found, in order, in the server's communication trace of the device and in the
// simulated printer's command record.
#include <gtest/gtest.h>
#include <sys/prctl.h>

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

namespace {

constexpr WORD XL04 = 0xA204, XL05 = 0xA205, WT0C = 0x970C, PL03 = 0x3203;

// One telegram of the trace as the test checks it: its sender's address, its
// first command code, and for an acknowledgement the code it acknowledges.
struct TracedTel {
  BYTE from = 0;
  WORD code = 0;
  bool ack = false;
  WORD acknowledged = 0;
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
      WORD status = 0, extra = 0;
      traced.ack = tel->IsAck(&traced.acknowledged, &status, &extra);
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

TEST(PortMonitorDeviceEndToEnd, LocksReadsVersionAndStatusAndUnlocksThroughTheServer) {
  platform::TestRoot root;
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string address = e2e::OwnLoopbackAddress(80);
  e2e::WriteConfig(kTavoDeviceFileName,
                   "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=Linkhost\n"
                   "[Lumo1]\ntyp=5\nid=2\nipAddr=" + address +
                       "\nempfPort=0\nforceOpenDevice=1\naedvsave=1\n");
  // A loaded machine answers slowly: the monitor's device time-out is raised.
  ASSERT_TRUE(platform::WritePrivateProfileStringA("General", "TAVODRVDeviceTimeout", "20000",
                                                   getSettingsFilePath().c_str()));
  // The server writes its traces into the log folder the installation made.
  std::string logFolder;
  ASSERT_TRUE(GetLogFolder(logFolder));
  ASSERT_EQ(platform::create_directories(logFolder), 0u);
  const std::string printed = root.path() + "/printed";
  platform::Process printer;
  e2e::StartLumosim(&printer, {"--tcp", address, "--out", printed}, root.path());
  if (HasFatalFailure()) return;
  e2e::RegisterLinkhost(root.path());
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
  // The server ends with its last object; its trace is complete then.
  EXPECT_EQ(NextDescendantExit(20000, printer.pid()), std::optional<int>(0));
  ASSERT_TRUE(printer.terminate());
  EXPECT_EQ(printer.wait(5000), WAIT_OBJECT_0);

  // The server's trace: each exchange's request (from the server's own address 1)
  // and its answer (from the printer's id 2), the exchanges in order, after the
  // server's own probe at the open. Within an exchange either may come first: the
  // server traces a request once its link reports it sent, and the answer may be
  // traced by then.
  TavoTelMgrInit();
  const std::vector<TracedTel> trace = ReadTrace("Lumo1");
  TavoTelMgrExit();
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
  std::string record;
  ASSERT_TRUE(platform::read_whole_file(printed + "/commands.txt", &record));
  std::size_t from = 0;
  for (const std::string entry : {"A204 XL04 lock -> handle 0x00001001", "970C WT0C version -> 8.60",
                                  "3203 PL03 status -> 0", "A205 XL05 unlock handle 0x00001001 -> acknowledged"}) {
    const auto found = record.find(entry + "\n", from);
    ASSERT_NE(found, std::string::npos) << entry << "\nin\n" << record;
    from = found + entry.size();
  }
}

}  // namespace
