// The server's object class and device manager in one process, against the
// simulated compact printer on a pseudo-terminal (COM1, COM2) and as a USB
// device: opening by name, handles and their wrap, requests and replies, the
// receive-queue operations that do nothing, device information, the device's
// trace, and a connection's end closing what it holds.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "common/slim_errors.h"
#include "compact/compact_printer.h"
#include "compact/compact_serial_line.h"
#include "compact/compact_usb_device.h"
#include "servicehost/device_handles.h"
#include "server/slimhost_server.h"
#include "server_support.h"
#include "tavo_error_log.h"

namespace {

constexpr const char* kSettings =
    "[DEBUG]\r\nDebugLevel=1\r\nLogError=1\r\n"
    "[P1]\r\ntyp=1\r\nnummer=1\r\naedvsave=1\r\n"
    "[P2]\r\ntyp=1\r\nnummer=2\r\n"
    "[U1]\r\ntyp=2\r\n"
    "[U2]\r\ntyp=2\r\n"
    "[Nowhere]\r\ntyp=1\r\nnummer=9\r\n";

class ClassTest : public SlimServerTest {
 protected:
  void SetUp() override {
    StartProcess(kSettings);
    for (unsigned com : {1u, 2u}) {
      printers_.push_back(std::make_unique<sim::CompactPrinter>());
      lines_.push_back(std::make_unique<sim::CompactSerialLine>(*printers_.back()));
      std::string error;
      ASSERT_TRUE(lines_.back()->Start(com, &error)) << error;
    }
    DeviceHandles().SetNext(0);
  }
  void TearDown() override {
    SlimServerTest::TearDown();  // devices first, then their lines
    for (auto& line : lines_) line->Stop();
  }

  // Sends a read of `code` and fetches its reply string; the results in *sent and
  // *received.
  static std::string Ask(ISlimhostCommunication* object, LONG handle, WORD code, LONG* sent, LONG* received,
                         LONG* receiveHandle = nullptr) {
    LONG receive = -1;
    platform::Bstr request = StringOf(ReadRequest(code));
    EXPECT_EQ(object->SendRequest(handle, &receive, request.get(), 3000, sent), S_OK);
    if (receiveHandle) *receiveHandle = receive;
    if (*sent != 0) return {};
    platform::Bstr reply;
    LONG more = -1;
    EXPECT_EQ(object->ReceiveResponse(handle, receive, reply.put(), &more, 0, received), S_OK);
    EXPECT_EQ(more, 0);
    return BytesOf(reply.get());
  }

  std::vector<std::unique_ptr<sim::CompactPrinter>> printers_;
  std::vector<std::unique_ptr<sim::CompactSerialLine>> lines_;
};

TEST_F(ClassTest, OpenByName) {
  auto object = NewObject();
  LONG handle = -1;
  EXPECT_EQ(OpenDevice(object.get(), nullptr, &handle), SLIM_ERR_NO_DEVICE) << "a null name";
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(OpenDevice(object.get(), u"Nowhere", &handle), SLIM_ERR_PORT) << "COM9 does not exist";
  EXPECT_EQ(Lumo58DeviceMgr().GetCount(), 0u) << "a failed start leaves nothing behind";

  // The empty name is the placeholder section, which does not exist: the
  // defaults make it a serial port on COM1.
  ASSERT_EQ(OpenDevice(object.get(), u"", &handle), 0);
  CLumo58Device* device = Lumo58DeviceMgr().Find(DefaultConfiguration().EmptyDeviceName());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->GetTyp(), 1);
  EXPECT_EQ(device->GetPortNumber(), 1u);
  LONG state = -1;
  ASSERT_EQ(object->Close(handle, &state), S_OK);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(object->Close(handle, &state), S_OK);
  EXPECT_EQ(state, SLIM_ERR_HANDLE) << "a handle closed already";
}

// A second open of an open device answers 100 without a handle and leaves its
// user count alone, so the first client's close really closes the device.
TEST_F(ClassTest, SecondOpenOfAnOpenDevice) {
  auto first = NewObject();
  auto second = NewObject();
  LONG handle = -1, other = -1, state = -1;
  ASSERT_EQ(OpenDevice(first.get(), u"P1", &handle), 0);
  EXPECT_EQ(OpenDevice(second.get(), u"P1", &other), SLIM_ERR_ALREADY_OPEN);
  EXPECT_EQ(OpenDevice(first.get(), u"P1", &other), SLIM_ERR_ALREADY_OPEN);
  EXPECT_EQ(other, -1);
  EXPECT_EQ(Lumo58DeviceMgr().Find("P1")->GetUserCount(), 1);
  ASSERT_EQ(first->Close(handle, &state), S_OK);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(Lumo58DeviceMgr().Find("P1"), nullptr) << "the device closed with its only user";
  EXPECT_EQ(OpenDevice(second.get(), u"P1", &other), 0) << "and opens afresh";
}

// Handles count 0, 1, 2, ... for the whole process and start at 0 again after
// 10000; a handle still open is skipped.
TEST_F(ClassTest, HandlesAndTheirWrap) {
  auto a = NewObject();
  auto b = NewObject();
  LONG h1 = -1, h2 = -1, state = -1;
  ASSERT_EQ(OpenDevice(a.get(), u"P1", &h1), 0);
  ASSERT_EQ(OpenDevice(b.get(), u"P2", &h2), 0);
  EXPECT_EQ(h1, 0);
  EXPECT_EQ(h2, 1);
  ASSERT_EQ(b->Close(h2, &state), S_OK);
  EXPECT_EQ(b->Close(h1, &state), S_OK);
  EXPECT_EQ(state, SLIM_ERR_HANDLE) << "another object's handle";

  DeviceHandles().SetNext(CDeviceHandles::kMaxHandle);
  ASSERT_EQ(OpenDevice(b.get(), u"P2", &h2), 0);
  EXPECT_EQ(h2, 10000);
  ASSERT_EQ(b->Close(h2, &state), S_OK);
  ASSERT_EQ(OpenDevice(b.get(), u"P2", &h2), 0);
  EXPECT_EQ(h2, 1) << "0 is still open, so the wrapped counter skips it";
  ASSERT_EQ(a->Close(h1, &state), S_OK);
  ASSERT_EQ(b->Close(h2, &state), S_OK);
  DeviceHandles().SetNext(CDeviceHandles::kMaxHandle);
  ASSERT_EQ(OpenDevice(a.get(), u"P1", &h1), 0);
  ASSERT_EQ(OpenDevice(a.get(), u"P2", &h2), 0);
  EXPECT_EQ(h1, 10000);
  EXPECT_EQ(h2, 0);
}

TEST_F(ClassTest, DeviceInformationLevels) {
  auto object = NewObject();
  LONG handle = -1;
  ASSERT_EQ(OpenDevice(object.get(), u"P1", &handle), 0);
  const struct {
    LONG handle;
    LONG level;
    LONG result;
    std::string info;
  } cases[] = {
      {handle, 1, 0, std::string("\x00\x08\x00\x00", 4)},  // 2048, little-endian
      {handle, 2, SLIM_ERR_UNKNOWN_CODE, ""},
      {handle, 0, SLIM_ERR_UNKNOWN_CODE, ""},
      {handle, -1, SLIM_ERR_UNKNOWN_CODE, ""},
      {handle + 1, 1, SLIM_ERR_HANDLE, ""},
  };
  for (const auto& c : cases) {
    platform::Bstr info;
    LONG result = -1;
    ASSERT_EQ(object->GetDeviceInformation(c.handle, c.level, info.put(), &result), S_OK);
    EXPECT_EQ(result, c.result) << c.handle << "/" << c.level;
    EXPECT_EQ(BytesOf(info.get()), c.info) << c.handle << "/" << c.level;
  }
}

// A request is performed inside SendRequest; its reply is fetched once, and
// every reply says "A1".
TEST_F(ClassTest, SendAndReceive) {
  auto object = NewObject();
  LONG handle = -1, sent = -1, received = -1, receive = -1;
  ASSERT_EQ(OpenDevice(object.get(), u"P1", &handle), 0);
  const std::string reply = Ask(object.get(), handle, 0x970C, &sent, &received, &receive);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(received, 0);
  ASSERT_GT(reply.size(), 6u);
  EXPECT_EQ(reply.substr(reply.find('A'), 3), std::string("A1\0", 3));
  EXPECT_NE(reply.find("8.00  lumo58 "), std::string::npos);

  platform::Bstr again;
  LONG more = -1;
  ASSERT_EQ(object->ReceiveResponse(handle, receive, again.put(), &more, 0, &received), S_OK);
  EXPECT_EQ(received, SLIM_ERR_HANDLE) << "fetched already";

  // Abort frees a filed reply; the handle is gone with it.
  LONG err = -1;
  platform::Bstr request = StringOf(ReadRequest(0x970C));
  ASSERT_EQ(object->SendRequest(handle, &receive, request.get(), 3000, &err), S_OK);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(Impl(object.get())->GetReceiveHandleCount(), 1u);
  ASSERT_EQ(object->Abort(handle, receive, &err), S_OK);
  EXPECT_EQ(err, 0);
  ASSERT_EQ(object->Abort(handle, receive, &err), S_OK);
  EXPECT_EQ(err, SLIM_ERR_HANDLE);
  EXPECT_EQ(Lumo58DeviceMgr().Find("P1")->Engine()->PendingReplies(), 0u);

  // The printer's state: port number 1 in the high word, ready.
  const std::string state = Ask(object.get(), handle, 0x3203, &sent, &received);
  EXPECT_EQ(sent, 0);
  EXPECT_NE(state.find(std::string("\x32\x03\x00\x01\x00\x00", 6)), std::string::npos);
}

// Strings that do not hold a telegram are refused with 156 and nothing is sent.
TEST_F(ClassTest, MalformedRequestStrings) {
  auto object = NewObject();
  LONG handle = -1;
  ASSERT_EQ(OpenDevice(object.get(), u"P1", &handle), 0);
  printers_[0]->ClearFrames();
  const std::string cases[] = {
      std::string("C9A0\0\x97\x0C", 7),    // the count runs past the bytes
      std::string("C60000A0\0\x01", 10),  // far past
      std::string(),                        // empty
      std::string("C0A0\0", 5),             // no telegram
  };
  for (const std::string& c : cases) {
    LONG receive = -7, err = -1;
    platform::Bstr s = platform::Bstr::from_bytes(c);
    ASSERT_EQ(object->SendRequest(handle, &receive, s.get(), 1000, &err), S_OK);
    EXPECT_EQ(err, SLIM_ERR_INVALID_DATA) << c.size();
    EXPECT_EQ(receive, -7);
  }
  LONG err = -1, receive = -7;
  ASSERT_EQ(object->SendRequest(handle, &receive, nullptr, 1000, &err), S_OK);
  EXPECT_EQ(err, SLIM_ERR_INVALID_DATA) << "null";
  EXPECT_TRUE(printers_[0]->Frames().empty());
  EXPECT_EQ(Impl(object.get())->GetReceiveHandleCount(), 0u);
}

TEST_F(ClassTest, TheReceiveQueueOperationsDoNothing) {
  auto object = NewObject();
  LONG handle = -1;
  ASSERT_EQ(OpenDevice(object.get(), u"P1", &handle), 0);
  platform::Bstr name(u"queue");
  const USHORT codes[] = {0x0120};
  LONG queue = 77, err = 88;
  BSTR tel = reinterpret_cast<BSTR>(0x1);  // never written, never freed
  EXPECT_EQ(object->CreateReceiveQueue(handle, name.get(), codes, 1, &queue, &err), S_OK);
  EXPECT_EQ(object->DeleteReceiveQueue(handle, 5, &err), S_OK);
  EXPECT_EQ(object->ReceiveSpontaneous(handle, 5, &tel, 100, &err), S_OK);
  EXPECT_EQ(object->SendAck(handle, name.get(), &err), S_OK);
  EXPECT_EQ(object->SendAck(12345, nullptr, &err), S_OK) << "even without a device";
  EXPECT_EQ(queue, 77);
  EXPECT_EQ(err, 88);
  EXPECT_EQ(tel, reinterpret_cast<BSTR>(0x1));
}

// Two devices of one object file their replies under their own receive handles,
// even when the numbers are the same.
TEST_F(ClassTest, ReceiveHandlesBelongToTheirDevice) {
  auto object = NewObject();
  LONG h1 = -1, h2 = -1, r1 = -1, r2 = -1, err = -1;
  ASSERT_EQ(OpenDevice(object.get(), u"P1", &h1), 0);
  ASSERT_EQ(OpenDevice(object.get(), u"P2", &h2), 0);
  platform::Bstr request = StringOf(ReadRequest(0x970C));
  ASSERT_EQ(object->SendRequest(h1, &r1, request.get(), 3000, &err), S_OK);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(object->SendRequest(h2, &r2, request.get(), 3000, &err), S_OK);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(r1, r2);
  for (LONG h : {h2, h1}) {
    platform::Bstr reply;
    LONG more = -1;
    ASSERT_EQ(object->ReceiveResponse(h, r1, reply.put(), &more, 0, &err), S_OK);
    EXPECT_EQ(err, 0) << h;
  }
}

// A connection that ends with devices open and replies filed releases them all.
TEST_F(ClassTest, AnEndingConnectionClosesItsDevices) {
  auto object = NewObject();
  LONG h1 = -1, h2 = -1, receive = -1, err = -1;
  ASSERT_EQ(OpenDevice(object.get(), u"P1", &h1), 0);
  ASSERT_EQ(OpenDevice(object.get(), u"P2", &h2), 0);
  platform::Bstr request = StringOf(ReadRequest(0x970C));
  ASSERT_EQ(object->SendRequest(h1, &receive, request.get(), 3000, &err), S_OK);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(Lumo58DeviceMgr().GetCount(), 2u);
  object = {};
  EXPECT_EQ(Lumo58DeviceMgr().GetCount(), 0u);
  auto next = NewObject();
  EXPECT_EQ(OpenDevice(next.get(), u"P1", &h1), 0) << "the port was given up";
}

// USB devices: each takes a printer no other open device holds.
TEST_F(ClassTest, UsbDevicesTakeFreePrinters) {
  sim::CompactPrinter printer;
  sim::CompactUsbDevice usb(printer);
  ASSERT_TRUE(usb.Start("compact1"));
  auto object = NewObject();
  LONG handle = -1, other = -1, sent = -1, received = -1;
  ASSERT_EQ(OpenDevice(object.get(), u"U1", &handle), 0);
  EXPECT_TRUE(Lumo58DeviceMgr().IsUsbPathInUse(usb.DevicePath() + "\\LUMO58"));
  EXPECT_EQ(OpenDevice(object.get(), u"U2", &other), SLIM_ERR_PORT) << "the only printer is taken";
  const std::string state = Ask(object.get(), handle, 0x3203, &sent, &received);
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(received, 0);
  EXPECT_NE(state.find(std::string("\x32\x03", 2)), std::string::npos);
  LONG closed = -1;
  ASSERT_EQ(object->Close(handle, &closed), S_OK);
  EXPECT_FALSE(Lumo58DeviceMgr().IsUsbPathInUse(usb.DevicePath() + "\\LUMO58"));
  EXPECT_EQ(OpenDevice(object.get(), u"U2", &other), 0);
}

// A device with aedvsave = 1 writes each request and each reply it hands over.
TEST_F(ClassTest, TheTraceHoldsRequestsAndReplies) {
  std::string folder;
  ASSERT_TRUE(GetLogFolder(folder));
  platform::create_directories(folder);  // as the installation makes it
  auto object = NewObject();
  LONG handle = -1, sent = -1, received = -1;
  ASSERT_EQ(OpenDevice(object.get(), u"P1", &handle), 0);
  const CTavoAedvLog* trace = Lumo58DeviceMgr().Find("P1")->Trace();
  ASSERT_TRUE(trace && trace->IsEnabled());
  const std::string file = trace->GetFileName();
  EXPECT_NE(file.find("aedv58(P1)"), std::string::npos) << file;
  Ask(object.get(), handle, 0x970C, &sent, &received);
  ASSERT_EQ(received, 0);
  std::string text;
  ASSERT_TRUE(platform::read_whole_file(platform::to_native_path(file), &text));
  EXPECT_NE(text.find("970C"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// Old traces of this server ("aedv58...") go at start when they are
// DeleteLogAfterDay days old or older; the other server's traces stay.
TEST_F(SlimServerTest, OldTracesGoByAge) {
  StartProcess("[DEBUG]\r\nDebugLevel=2\r\n");
  std::string folder;
  ASSERT_TRUE(GetLogFolder(folder));
  platform::create_directories(folder);
  auto make = [&](const std::string& name, int daysAgo) {
    const std::string path = folder + "\\" + name;
    EXPECT_TRUE(platform::write_file_atomic(path, "x"));
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - daysAgo * 86400L;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    EXPECT_EQ(utimensat(AT_FDCWD, platform::to_native_path(path).c_str(), times, 0), 0);
    return path;
  };
  const std::string old = make("aedv58(P1)03-1.log", 31);
  const std::string edge = make("aedv58(P1)04-1.log", 30);
  const std::string young = make("aedv58(P1)05-1.log", 29);
  const std::string other = make("aedv(P1)03-1.log", 40);
  const struct {
    const char* settings;
    int deleted;
  } cases[] = {{"[DRIVER]\r\nDeleteLogAfterDay=0\r\n", 0},
               {"[DRIVER]\r\nDeleteLogAfterDay=-3\r\n", 0},
               {"[DEBUG]\r\nDebugLevel=2\r\n", 0},
               {"[DRIVER]\r\nDeleteLogAfterDay=30\r\n", 2}};
  for (const auto& c : cases) {
    WriteSettings(c.settings);
    EXPECT_EQ(DeleteOldSlimTraces(), c.deleted) << c.settings;
  }
  EXPECT_FALSE(platform::file_exists(old));
  EXPECT_FALSE(platform::file_exists(edge));
  EXPECT_TRUE(platform::file_exists(young));
  EXPECT_TRUE(platform::file_exists(other));
}

// The process's start: the device manager takes the error log's name, level and
// flags and the pool's escape mode from CorvelDrvDev58.ini, or their defaults.
TEST_F(SlimServerTest, TheStartReadsTheServerSettings) {
  const struct {
    const char* settings;
    const char* logName;
    int level;
    bool showError;
    int escapeMode;
  } cases[] = {
      {"[DEBUG]\r\nLogError=1\r\n", "CorvelDrvErr58.log", TAVO_LOG_NORMAL, false, 1},
      {"[DEBUG]\r\nLogError=1\r\nErrorFile=Compact\r\nDebugLevel=0\r\nShowError=1\r\n"
       "[DRIVER]\r\ndisableConvertAscii=0\r\n",
       "Compact.log", TAVO_LOG_TRACE, true, 0},
  };
  for (const auto& c : cases) {
    WriteSettings("");
    std::string folder;
    ASSERT_TRUE(GetLogFolder(folder));
    platform::create_directories(folder);
    StartProcess(c.settings);
    ASSERT_NE(TavoLogGet(), nullptr);
    EXPECT_TRUE(TavoLogGet()->IsOpen()) << c.settings;
    const std::string file = TavoLogGet()->GetFileName();
    EXPECT_EQ(file.substr(file.size() - std::string(c.logName).size()), c.logName);
    EXPECT_EQ(TavoLogGet()->GetLevel(), c.level);
    EXPECT_EQ(TavoLogGetShowError(), c.showError);
    EXPECT_EQ(DefaultConfiguration().ShowError(), c.showError ? 1 : 0);
    ASSERT_NE(TavoTelMgrGet(), nullptr);
    EXPECT_EQ(TavoTelMgrGet()->GetEscapeMode(), c.escapeMode);
    process_.reset();
    TavoLogSetShowError(false);
  }
}

}  // namespace
