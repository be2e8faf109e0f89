// The simulated printer through the real communication server, on each kind of
// line: lumosim plays the printer (with faults from a script), the linkhost
// program is started by the object layer, and this test is the client that asks
// what a print job asks first: the lock, the software version and the status,
// and then prints a label. Every answer crosses the server's response rules, so
// the printer's answers are shown to be ones the server hands on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "client_process_support.h"
#include "e2e_support.h"
#include "settings/config_files.h"
#include "linkhost/tavo_driver_communication.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "sim/label_png.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "testkit/child_process.h"

namespace {

// One request and its response through the server, as the print job's device
// client makes it: the reply telegram (the caller frees it), or null.
CTavoTel* Exchange(ITavoDriverCommunication* server, LONG handle, CTavoTel* request) {
  request->PrepareToSend(0, 0);
  BSTR text = nullptr;
  EXPECT_EQ(TavoTelToBstr(request, &text), 0);
  FreeTel(request);
  platform::Bstr owned = platform::Bstr::adopt(text);
  LONG receive = -1, more = -1, err = -1;
  EXPECT_EQ(server->SendRequest(handle, &receive, owned.get(), 10000, &err), S_OK);
  EXPECT_EQ(err, 0);
  if (err != 0) return nullptr;
  BSTR reply = nullptr;
  EXPECT_EQ(server->ReceiveResponse(handle, receive, &reply, &more, 10000, &err), S_OK);
  EXPECT_EQ(err, 0);
  CTavoTel* tel = nullptr;
  if (err == 0) {
    EXPECT_EQ(BstrToTavoTel(reply, &tel), 0);
  }
  platform::SysFreeString(reply);
  return tel;
}

// A read of a 4-byte value; its answer (nothing when the reply is not the value).
std::optional<DWORD> ReadLong(ITavoDriverCommunication* server, LONG handle, WORD code) {
  CTavoTel* request = CreateTel(nullptr, nullptr, 0, 200);
  request->PutLCom(code, 0);
  CTavoTel* reply = Exchange(server, handle, request);
  if (!reply) return std::nullopt;
  WORD got = 0, high = 0, low = 0;
  reply->StartRead();
  const bool ok = reply->GetWord(&got) && got == code && reply->GetWord(&high) && reply->GetWord(&low);
  FreeTel(reply);
  if (!ok) return std::nullopt;
  return static_cast<DWORD>(high) << 16 | low;
}

struct Ack {
  bool positive = false;
  WORD result = 0, status = 0, extra = 0;
};

Ack WriteLong(ITavoDriverCommunication* server, LONG handle, WORD code, DWORD value) {
  CTavoTel* request = CreateTel(nullptr, nullptr, 1, 200);
  request->PutLCom(code, value);
  CTavoTel* reply = Exchange(server, handle, request);
  Ack ack;
  if (!reply) return ack;
  ack.positive = reply->IsAck(&ack.result, &ack.status, &ack.extra);
  FreeTel(reply);
  return ack;
}

class PrinterEndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(PrinterEndToEnd, ThePrinterAnswersAPrintJobsFirstQuestionsThroughTheServer) {
  platform::TestRoot root;
  testkit::Descendants descendants;  // the servers the object layer starts end with the test
  const e2e::LumosimLine line = e2e::LumosimLineOf(GetParam(), 79);
  e2e::WriteLumo1DeviceFile(line.section);
  const std::string script = root.path() + "/printer.script";
  ASSERT_TRUE(platform::write_file_atomic(script, "fault pending 1\nfault nak XL06 157 0x4A81\n"));
  const std::string labels = root.path() + "/labels";

  testkit::ScopedProcess device;
  std::vector<std::string> args = line.lumosim;
  args.insert(args.end(), {"--script", script, "--out", labels});
  e2e::StartLumosim(&device, args, root.path());
  if (HasFatalFailure()) return;
  e2e::RegisterLinkhost(root.path());
  if (HasFatalFailure()) return;

  TavoTelMgrInit();
  ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    platform::ComPtr<ITavoDriverCommunication> server;
    LONG handle = -1, state = -1;
    ASSERT_NO_FATAL_FAILURE(e2e::OpenLumo1(&server, &handle));

    EXPECT_EQ(ReadLong(server.get(), handle, 0x3203), std::optional<DWORD>(11)) << "a label waits to be taken";
    EXPECT_EQ(ReadLong(server.get(), handle, 0x3203), std::optional<DWORD>(0));
    const auto lock = ReadLong(server.get(), handle, 0xA204);
    ASSERT_EQ(lock, std::optional<DWORD>(0x1001));
    EXPECT_EQ(ReadLong(server.get(), handle, 0xA204), std::optional<DWORD>(0)) << "locked already";

    CTavoTel* request = CreateTel(nullptr, nullptr, 0, 200);
    request->PutTCom(0x970C, " ", 1);
    CTavoTel* reply = Exchange(server.get(), handle, request);
    ASSERT_NE(reply, nullptr);
    WORD code = 0;
    std::string version;
    reply->StartRead();
    EXPECT_TRUE(reply->GetWord(&code));
    reply->GetTxt(version);
    EXPECT_EQ(code, 0x970C);
    EXPECT_EQ(version, "8.60");
    FreeTel(reply);

    // The negative acknowledgement the script asked for, then the label.
    const Ack refused = WriteLong(server.get(), handle, 0xA206, *lock);
    EXPECT_FALSE(refused.positive);
    EXPECT_EQ(refused.status, 157) << "the return code";
    EXPECT_EQ(refused.extra, 0x4A81) << "the debug code";
    const Ack printed = WriteLong(server.get(), handle, 0xA206, *lock);
    EXPECT_TRUE(printed.positive);
    EXPECT_EQ(printed.result, 0xA206);
    EXPECT_TRUE(WriteLong(server.get(), handle, 0xA205, *lock).positive);

    ASSERT_EQ(server->Close(handle, &state), S_OK);
  }
  platform::CoUninitialize();
  TavoTelMgrExit();
  EXPECT_EQ(NextDescendantExit(20000, device.pid()), std::optional<int>(0));
  ASSERT_TRUE(device.terminate());
  EXPECT_EQ(device.wait(5000), WAIT_OBJECT_0);

  const auto picture = sim::ReadLabelPng(labels + "/label-000001.png");
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 640u);
  std::string record;
  ASSERT_TRUE(platform::read_whole_file(labels + "/commands.txt", &record));
  const std::vector<std::string> expected = {
      "3203 PL03 status -> 11",
      "3203 PL03 status -> 0",
      "A204 XL04 lock -> handle 0x00001001",
      "A204 XL04 lock -> handle 0 (locked already)",
      "970C WT0C version -> 8.60",
      "A206 XL06 write -> negative acknowledgement return 157 debug 0x4A81 (fault)",
      "A206 XL06 print label handle 0x00001001 -> label 1 (640x1) label-000001.png",
      "A205 XL05 unlock handle 0x00001001 -> acknowledged",
  };
  std::size_t at = 0;
  for (const auto& entry : expected) {
    const auto found = record.find(entry + "\n", at);
    ASSERT_NE(found, std::string::npos) << entry << "\nin\n" << record;
    at = found + entry.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, PrinterEndToEnd, ::testing::Values("serial", "tcp", "usb"),
                         [](const auto& info) { return info.param; });

}  // namespace
