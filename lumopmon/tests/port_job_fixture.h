// A job on a port of the monitor against the spooler in this process: printer
// "P1" holds job `jobId_` (kept in the test monitor's WritePort until the test
// ends, so its status can be read and changed), and port "LUMOTEST" is open.
#pragma once
#include <memory>
#include <string>
#include <thread>

#include "dialogs/prompt_service.h"
#include "platform/sync.h"
#include "platform/winspool.h"
#include "tests/port_fixture.h"

namespace lumopmon_test {

// A prompt that stays on screen until the test lets it go.
class HeldPrompt : public PromptService {
 public:
  int prompt(const PromptRequest&) override {
    shown.set();
    released.wait(INFINITE);
    return kPromptCancel;
  }
  platform::Event shown{true, false};
  platform::Event released{true, false};
};

class PortJob : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    std::string languages = "C:\\Program Files\\Orvanta\\Lumo\\languages";
    platform::create_directories(languages);
    spooler_test::write_file(platform::to_native_path(languages + "\\language_GBR_826.txt"),
                             "1;114=Printer busy\n1;115=Printer reserved\n1;120=Markup error\n1;131=Script error\n1;133=Paper out\n");
    monitor_.script("on_write=block\nonce=1\n");
    ASSERT_TRUE(spooler_test::add_printer(u"P1", u"TEST1"));
    printer_ = std::make_unique<spooler_test::Printer>(u"P1", PRINTER_ALL_ACCESS);
    jobId_ = printer_->submit("queued");
    ASSERT_NE(jobId_, 0u);
    // The job stays in the test monitor's WritePort until the test ends.
    ASSERT_TRUE(spooler_test::wait_until([&] { return monitor_.calls().find("blocked") != std::string::npos; }));
    port_ = open(u"LUMOTEST");
  }
  void TearDown() override {
    if (heldWriter_.joinable()) letGo();  // a test that stopped early
    monitor_.release();
    printer_.reset();
    PortTest::TearDown();
  }
  LumoPortMonitor* port() { return LumoPortMonitor::ConvertPortHandle(port_); }
  BOOL startDoc() {
    std::u16string name = u"P1", doc = u"label", type = u"RAW";
    DOC_INFO_1W info{doc.data(), nullptr, type.data()};
    return LumoPortMonitor::StartDocPort(port_, name.data(), jobId_, 1, reinterpret_cast<LPBYTE>(&info));
  }
  BOOL write(std::string data, DWORD* written) {
    return LumoPortMonitor::WritePort(port_, reinterpret_cast<LPBYTE>(data.data()), static_cast<DWORD>(data.size()),
                                      written);
  }
  bool printerPaused() {
    alignas(8) BYTE buffer[8192];
    DWORD needed = 0;
    EXPECT_TRUE(platform::GetPrinterW(printer_->h, 2, buffer, sizeof buffer, &needed));
    return reinterpret_cast<PRINTER_INFO_2W*>(buffer)->Status & PRINTER_STATUS_PAUSED;
  }
  std::u16string statusText() {
    std::u16string text;
    printer_->status(jobId_, &text);
    return text;
  }

  // Starts the job and writes bad markup on a thread of its own: with dialogs on,
  // the error dialog holds the port's worker until letGo.
  void holdWorkerInADialog() {
    setting("ShowDialogBox", "1");
    setPromptService(&held_);
    ASSERT_TRUE(startDoc());
    heldWriter_ = std::thread([this] {
      DWORD written = 0;
      heldWriteResult_ = write("<a x=1>", &written);
    });
    ASSERT_EQ(held_.shown.wait(20000), WAIT_OBJECT_0);
  }
  // Answers the dialog; the held write's result.
  BOOL letGo() {
    held_.released.set();
    heldWriter_.join();
    setPromptService(nullptr);
    return heldWriteResult_;
  }

  std::unique_ptr<spooler_test::Printer> printer_;
  HeldPrompt held_;
  std::thread heldWriter_;
  BOOL heldWriteResult_ = TRUE;
  DWORD jobId_ = 0;
  HANDLE port_ = nullptr;
};

// The text of a log file once it holds `text` (empty when it never does).
inline std::string logOnceItHolds(const LogThread* log, const std::string& text) {
  std::string content;
  bool seen = spooler_test::wait_until([&] {
    content = spooler_test::read_file(platform::to_native_path(log->filePath()));
    return content.find(text) != std::string::npos;
  });
  return seen ? content : std::string();
}

}  // namespace lumopmon_test
