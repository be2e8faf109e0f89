// Tests of the USB link: the telegram checks, the device search and binding, the
// sender and the receiver, against scripted printers on the USB layer and through
// the device manager.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "device_test_support.h"
#include "links/usb/tavo_link_usb.h"
#include "links/usb/usb_receiver.h"
#include "links/usb/usb_telegram.h"
#include "testkit/wait.h"
#include "usb_test_printer.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

TEST(UsbTelegram, ExpectedLengthByLetterAndCommandType) {
  struct Case {
    std::string bytes;
    std::optional<size_t> length;
  } cases[] = {
      {Bytes({0x90, 'T', 1, 5, 0x77, 0x81, 0, 3}), 12},       // type 7, odd length: pad counted
      {Bytes({0x90, 'T', 1, 5, 0x77, 0x81, 0, 4}), 12},       // even: no pad
      {Bytes({0x90, 'Q', 1, 5, 0x46, 0x01, 0, 6}), 14},       // type 6, length 6
      {Bytes({0x90, 'Q', 1, 5, 0x47, 0x01, 0, 3}), 11},       // "Q" takes type 7 too, no pad
      {Bytes({0x90, 'q', 1, 5, 0x40, 0x02}), 6},
      {Bytes({0x90, 'w', 1, 5, 0x41, 0x00}), 8},
      {Bytes({0x90, 'l', 1, 5, 0x42, 0x00}), 10},
      {Bytes({0x90, 'e', 1, 5, 0x43, 0x00}), 12},
      {Bytes({0x10, 'w', 0x41, 0x00}), 6},                     // bit 7 clear: two header bytes
      {Bytes({0x90, 'w', 1, 5, 0x40, 0x02}), std::nullopt},   // "w" with a type-0 command
      {Bytes({0x90, 'T', 1, 5, 0x41, 0x00, 0, 2}), std::nullopt},
      {Bytes({0x90, 'x', 1, 5, 0x41, 0x00}), std::nullopt},   // unknown letter
      {Bytes({0x90, 'T', 1, 5, 0x77, 0x81, 0x0F, 0xF9}), std::nullopt},  // 4 + 4 + 4089 + 1 > 4096
      {Bytes({0x90, 'T', 1, 5, 0x77, 0x81, 0x0F, 0xF7}), 4096},
      {Bytes({0x90, 'T', 1, 5, 0x77}), std::nullopt},         // ends before the length field
      {Bytes({0x90, 'w', 1, 5}), std::nullopt},               // ends before the command
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UsbExpectedLength(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size()), c.length)
        << testing::PrintToString(c.bytes);
  }
}

class UsbPoolTest : public ConfigFileTest {
 protected:
  void SetUp() override { TavoTelMgrInit(); }
  void TearDown() override {
    EXPECT_EQ(TavoTelMgrGet()->GetCount(), 0u);
    TavoTelMgrExit();
  }
};

TEST_F(UsbPoolTest, IdentificationRequestBytes) {
  CTavoTel* tel = UsbCreateIdentificationRequest(1, 5);
  ASSERT_NE(tel, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tel->Buffer()), tel->DataLength()),
            Bytes({0x90, 0x54, 0x01, 0x05, 0x77, 0x81, 0x00, 0x01, 0x58, 0x00}));
  TavoFreeTel(tel);
}

TEST_F(UsbPoolTest, IdentificationAnswerIsReadWithinTheBytesReceived) {
  const std::string longText(300, 'L');
  struct Case {
    std::string answer;
    bool ok;
    std::string text;
  } cases[] = {
      {UsbTestPrinter::Text(0x7781, "PR-100 0042", 5, 1), true, "PR-100 0042"},
      {UsbTestPrinter::Text(0x7782, "PR-100 0042", 5, 1), false, ""},       // another code
      {UsbTestPrinter::Text(0x7781, "PR-100", 5, 1).substr(0, 10), false, ""},  // text cut off
      {Bytes({0x90, 'T', 5, 1, 0x77, 0x81, 0xFF}), false, ""},             // no length field
      {UsbTestPrinter::Text(0x7781, longText, 5, 1), true, longText.substr(0, 199)},
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(UsbReadIdentification(reinterpret_cast<const BYTE*>(c.answer.data()), c.answer.size(), &text), c.ok);
    EXPECT_EQ(text, c.text);
  }
}

// Devices on USB links through the device manager, against scripted printers.
class UsbLinkTest : public DeviceTest {
 protected:
  void SetUp() override { TavoRegisterUsbLink(CTavoLinkFactory::GetInstance(), TavoDeviceMgr()); }
  void TearDown() override {
    DeviceTest::TearDown();
    CTavoLinkFactory::GetInstance().RegisterKind(TAVO_LINK_USB, {});
  }
  void StartUsb(const std::string& sections) { Start(sections, {}); }
  std::string HardwareIdOf(const char* section) {
    return TavoProfileString(section, "hardwareID", "", 500, PathOf(kTavoDeviceFileName));
  }
  CTavoLinkUsb* LinkOf(CTavoDevice* device) { return dynamic_cast<CTavoLinkUsb*>(device->GetLink()); }
  // Puts a raw telegram into the device's link and answers its send result.
  SHORT SendRaw(CTavoDevice* device, const std::string& bytes) {
    CTavoTel* tel = TavoCreateTel(0, static_cast<WORD>(bytes.size()));
    tel->SetContent(bytes.data(), bytes.size());
    tel->CreateSendEvent();
    device->GetLink()->PutSendTel(tel);
    EXPECT_EQ(tel->SendEvent()->Wait(5000), 0);
    const SHORT result = tel->sendResult;
    TavoFreeTel(tel);
    return result;
  }
};

TEST_F(UsbLinkTest, AnUnboundPrinterIsBoundRequestedAndClosed) {
  UsbTestPrinter printer("printer-1", "PR-100 0042");
  ASSERT_TRUE(printer.ok());
  StartUsb("[Usb1]\ntyp=9\nid=5\nbereich=3\n");
  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("Usb1", &device), 0);
  EXPECT_EQ(HardwareIdOf("Usb1"), "PR-100 0042");
  EXPECT_EQ(LinkOf(device)->GetIdentification(), printer.path());

  // Identification request first (own address 1, bus address 5), then the
  // device's version request.
  const auto transfers = printer.Transfers();
  ASSERT_GE(transfers.size(), 2u);
  EXPECT_EQ(transfers[0], Bytes({0x90, 0x54, 0x01, 0x05, 0x77, 0x81, 0x00, 0x01, 0x58, 0x00}));

  // A request and its response.
  WORD value = 0;
  EXPECT_EQ(device->ReadWeightDim(&value), 0);
  EXPECT_EQ(value, 5);

  using C = UsbTestPrinter::Control;
  const std::string zero(4, '\0'), one = Bytes({1, 0, 0, 0});
  EXPECT_EQ(printer.Controls(), (std::vector<C>{{"PIPE1", 0x0022000C, ""},
                                                {"PIPE1", 0x00220004, ""},
                                                {"PIPE1", 0x00220008, zero},
                                                {"PIPE0", 0x00220008, one}}));
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(device), 0);
  EXPECT_EQ(TavoDeviceMgr().FindDevice("Usb1"), nullptr);
}

TEST_F(UsbLinkTest, ASecondSectionDoesNotTakeAPrinterBoundToAnother) {
  UsbTestPrinter a("a-printer", "PR-1"), b("b-printer", "PR-2");
  StartUsb("[A]\ntyp=9\nid=1\nhardwareID=PR-1\n[B]\ntyp=9\nid=2\n[C]\ntyp=9\nid=3\n");
  CTavoDevice *devB = nullptr, *devA = nullptr;
  ASSERT_EQ(Open("B", &devB), 0);
  EXPECT_EQ(LinkOf(devB)->GetIdentification(), b.path());
  EXPECT_EQ(HardwareIdOf("B"), "PR-2");

  ASSERT_EQ(Open("A", &devA), 0);
  EXPECT_EQ(LinkOf(devA)->GetIdentification(), a.path());
  // A skipped the printer B holds: b saw one identification request only.
  int requests = 0;
  for (const auto& t : b.Transfers()) requests += t.size() > 5 && t[4] == 0x77 && t[5] == char(0x81);
  EXPECT_EQ(requests, 1);

  // Both printers are held or bound elsewhere: nothing for C.
  EXPECT_EQ(Open("C"), 300);
  EXPECT_EQ(HardwareIdOf("C"), "");
  EXPECT_NE(Log().find("CTavoLinkUsb::Init(): cannot open usb device"), std::string::npos);
  TavoDeviceMgr().CloseDevice(devA);
  TavoDeviceMgr().CloseDevice(devB);
}

TEST_F(UsbLinkTest, TheIdentificationMustMatchExactly) {
  UsbTestPrinter printer("p", "abc");
  StartUsb("[Usb1]\ntyp=9\nid=5\nhardwareID=ABC\n");
  EXPECT_EQ(Open("Usb1"), 300);
  EXPECT_EQ(HardwareIdOf("Usb1"), "ABC");
}

TEST_F(UsbLinkTest, TheSearchMovesOnPastAWrongAnswerAndASilentPrinter) {
  UsbTestPrinter wrong("a", "PR-A"), silent("b", "PR-B"), good("c", "PR-C");
  wrong.identificationCode = 0x7782;
  silent.silentIdentification = true;
  StartUsb("[Usb1]\ntyp=9\nid=5\n");
  CTavoDevice* device = nullptr;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Open("Usb1", &device, 30000), 0);
  // The silent printer cost its bounded wait, not for ever.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CUsbReceiver::kIdentificationTimeoutMs));
  EXPECT_EQ(LinkOf(device)->GetIdentification(), good.path());
  EXPECT_EQ(HardwareIdOf("Usb1"), "PR-C");
  TavoDeviceMgr().CloseDevice(device);
}

TEST_F(UsbLinkTest, ARefusedControlCodeFailsTheOpenWith300) {
  struct Case {
    DWORD code;
    const char* entry;
  } cases[] = {
      {0x0022000C, "CUsbSender::Init(): could not abort device"},
      {0x00220004, "CUsbSender::Init(): could not reset device"},
      {0x00220008, "CUsbSender::Init(): could not reset send pipe"},
  };
  StartUsb("[Usb1]\ntyp=9\nid=5\n");
  for (const auto& c : cases) {
    UsbTestPrinter printer("p", "PR");
    printer.refuseControl = c.code;
    EXPECT_EQ(Open("Usb1"), 300) << c.entry;
    EXPECT_NE(Log().find(c.entry), std::string::npos) << c.entry;
  }
  EXPECT_EQ(Open("Usb1"), 300);  // no printer present

  // A class folder that cannot be listed.
  std::filesystem::remove_all(platform::usb_class_folder(CTavoLinkUsb::InterfaceClass()));
  ASSERT_TRUE(platform::write_file_atomic(platform::usb_class_folder(CTavoLinkUsb::InterfaceClass()), "x"));
  EXPECT_EQ(Open("Usb1"), 300);
  EXPECT_NE(Log().find("CTavoLinkUsb::Init(): Cannot enumerate device interfaces"), std::string::npos);
}

TEST_F(UsbLinkTest, TelegramsThatAreNotWellFormedOrTooLongGet105) {
  UsbTestPrinter printer("p", "PR");
  StartUsb("[Usb1]\ntyp=9\nid=5\n");
  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("Usb1", &device), 0);
  const size_t before = printer.Transfers().size();

  EXPECT_EQ(SendRaw(device, Bytes({0x90, 'w', 1, 5, 0x40, 0x02, 0, 0})), 105);
  EXPECT_NE(Log().find("CUsbSender::Run(): internal telegram error"), std::string::npos);

  std::string big = Bytes({0x90, 'T', 1, 5, 0x77, 0x81, 0x0F, 0xFA});
  big.resize(4098, 'x');
  const size_t internalErrors = Count(Log(), "internal telegram error");
  EXPECT_EQ(SendRaw(device, big), 105);
  EXPECT_EQ(Count(Log(), "internal telegram error"), internalErrors);  // too long: only "send error"
  EXPECT_NE(Log().find("CUsbSender::Run(): send error"), std::string::npos);

  EXPECT_EQ(SendRaw(device, Bytes({0x90, 'w', 1, 5, 0x41, 0x23, 0, 7})), 0);
  ASSERT_TRUE(printer.WaitTransfers(before + 1));
  EXPECT_EQ(printer.Transfers().size(), before + 1);  // the bad ones never reached it
  TavoDeviceMgr().CloseDevice(device);
}

TEST_F(UsbLinkTest, ATelegramThePrinterTakesOnlyInPartGets105) {
  UsbTestPrinter printer("p", "PR", 12);  // takes at most 12 bytes at once
  StartUsb("[Usb1]\ntyp=9\nid=5\n");
  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("Usb1", &device), 0);
  EXPECT_EQ(SendRaw(device, UsbTestPrinter::Text(0x7701, "twelve bytes", 1, 5)), 105);
  EXPECT_NE(Log().find("CUsbSender::Run(): could not write whole telegram"), std::string::npos);
  EXPECT_EQ(SendRaw(device, UsbTestPrinter::Word(0x4123, 7, 1, 5)), 0);
  TavoDeviceMgr().CloseDevice(device);
}

// Once the sender's loop runs, a telegram put while the line is idle and nothing
// is queued is written on the putting thread: its send result is there when the
// put returns, the same as the sender's own (0 written whole, 105 not well formed
// or taken only in part), and the printer gets the telegrams in the order put.
TEST_F(UsbLinkTest, AnIdleSenderLetsThePuttingThreadWriteTheTelegram) {
  UsbTestPrinter printer("p", "PR", 12);  // takes at most 12 bytes at once
  StartUsb("[Usb1]\ntyp=9\nid=5\n");
  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("Usb1", &device), 0);
  // Puts a telegram as the device does: true when its send result was there at
  // once (written on this thread), else after waiting for the sender's loop.
  auto put = [&](const std::string& bytes, SHORT* result) {
    CTavoTel* tel = TavoCreateTel(0, static_cast<WORD>(bytes.size()));
    tel->SetContent(bytes.data(), bytes.size());
    tel->CreateSendEvent();
    device->GetLink()->SendOrPutTel(tel);
    const bool atOnce = tel->SendEvent()->Wait(0) == 0;
    if (!atOnce) {
      EXPECT_EQ(tel->SendEvent()->Wait(5000), 0);
    }
    *result = tel->sendResult;
    TavoFreeTel(tel);
    return atOnce;
  };
  // Until the sender's loop runs and has let go of the line, a put is queued.
  const size_t first = printer.Transfers().size();
  size_t probes = 0;
  ASSERT_TRUE(testkit::WaitUntil([&] {
    SHORT result = -1;
    const bool atOnce = put(UsbTestPrinter::Word(0x4123, 7, 1, 5), &result);
    ++probes;
    EXPECT_EQ(result, 0);
    return atOnce;
  }));
  ASSERT_TRUE(printer.WaitTransfers(first + probes));
  struct Case {
    std::string bytes;
    SHORT result;
  };
  const std::vector<Case> cases = {
      {UsbTestPrinter::Word(0x4124, 8, 1, 5), 0},
      {Bytes({0x90, 'w', 1, 5, 0x40, 0x02, 0, 0}), 105},        // not well formed
      {UsbTestPrinter::Text(0x7701, "twelve bytes", 1, 5), 105},  // taken only in part
      {UsbTestPrinter::Word(0x4125, 9, 1, 5), 0},
  };
  const size_t before = printer.Transfers().size();
  for (const Case& c : cases) {
    SHORT result = -1;
    EXPECT_TRUE(put(c.bytes, &result)) << "not written on the putting thread";
    EXPECT_EQ(result, c.result);
  }
  // The part of the telegram the printer took is a transfer of its own.
  ASSERT_TRUE(printer.WaitTransfers(before + 3));
  const std::vector<std::string> got = printer.Transfers();
  EXPECT_EQ(got[before], cases[0].bytes);
  EXPECT_EQ(got.back(), cases[3].bytes);
  TavoDeviceMgr().CloseDevice(device);
}

TEST_F(UsbLinkTest, AStopEndsTheReceiverBlockedInARead) {
  UsbTestPrinter printer("p", "PR");
  StartUsb("[Usb1]\ntyp=9\nid=5\n");
  CTavoDevice* device = nullptr;
  ASSERT_EQ(Open("Usb1", &device), 0);
  // The receiver runs and waits in reads that nothing will answer; the close ends it.
  CUsbReceiver* receiver = LinkOf(device)->GetReceiver();
  ASSERT_NE(receiver, nullptr);
  EXPECT_TRUE(testkit::WaitUntil([&] { return receiver->GetState() == TAVO_THREAD_RUNNING; }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TavoDeviceMgr().CloseDevice(device), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
