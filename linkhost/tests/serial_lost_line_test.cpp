// A serial line whose device end goes away (the device hangs up): whatever the
// dialogue was doing, the telegram in transfer, or the next one, fails with 105
// through the protocol's own time-outs; it neither waits for ever nor is reported
// as sent.
#include <functional>
#include <memory>
#include <string>

#include "platform/pty.h"
#include "serial_test_support.h"
#include "testkit/wait.h"

namespace {

const sim::Bytes kText = {0x90, 0x54, 0x05};
// Block start, "905405", block end and check byte.
const std::string kBlock = "\x01" "905405" "\x03\x0E";

// The device's end of the line, played by the test.
class HandPlayedDevice {
 public:
  explicit HandPlayedDevice(unsigned com) : pty_(std::make_unique<platform::PseudoTerminal>()) {
    mapped_ = pty_->map_as(com);
  }
  bool Mapped() const { return mapped_; }
  void Say(const std::string& bytes) { ASSERT_TRUE(pty_->write(bytes)); }
  // The server's next bytes must be `expected`.
  void Hear(const std::string& expected) {
    std::string got(expected.size(), '\0');
    DWORD read = 0;
    ASSERT_TRUE(pty_->read_for(got.data(), static_cast<DWORD>(got.size()), &read, 10000));
    got.resize(read);
    ASSERT_EQ(got, expected);
  }
  // Closes the device's end: the server's side of the line is hung up.
  void HangUp() { pty_.reset(); }

 private:
  std::unique_ptr<platform::PseudoTerminal> pty_;
  bool mapped_ = false;
};

// Waits until the telegram is completed; a telegram the link never completes is
// completed by the link's stop, so that its waiting thread ends with the test.
SHORT ResultOrStop(ClientSend& send, CTavoLinkCom& link) {
  const bool completed = testkit::WaitUntil([&] { return send.Done(); });
  if (!completed) link.Exit();
  EXPECT_TRUE(completed) << "the telegram was still waiting on the hung-up line";
  return send.Result();
}

TEST_F(SerialLinkTest, ATelegramOnALineWhoseDeviceHungUpFailsWith105) {
  struct Case {
    const char* when;
    // What the device says and hears after one acknowledged telegram, before it
    // hangs up.
    std::function<void(HandPlayedDevice&)> before;
    bool telegramInTransfer;  // the telegram is queued before the hang-up
  } cases[] = {
      {"after acknowledging a block", [](HandPlayedDevice&) {}, false},
      {"after its enquiry was answered", [](HandPlayedDevice& d) { d.Say("\x05"); d.Hear("\x06"); }, false},
      {"within its own block",
       [](HandPlayedDevice& d) {
         d.Say("\x05");
         d.Hear("\x06");
         d.Say("\x01" "9077");
       },
       false},
      {"while the server's enquiry awaits its answer", [](HandPlayedDevice& d) { d.Hear("\x05"); }, true},
      {"while the server's block awaits its answer",
       [](HandPlayedDevice& d) {
         d.Hear("\x05");
         d.Say("\x06");
         d.Hear(kBlock);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    WriteFile(kTavoLinkFileName, "[COM5]\nBaudrate=19200\n");
    HandPlayedDevice device(5);
    ASSERT_TRUE(device.Mapped());
    StartLink(1, 5);
    CTavoLinkCom& link = *link_;

    ClientSend first(link, kText);
    device.Hear("\x05");
    device.Say("\x06");
    device.Hear(kBlock);
    device.Say("\x06");
    ASSERT_EQ(first.Result(), 0);

    std::unique_ptr<ClientSend> send;
    if (c.telegramInTransfer) send = std::make_unique<ClientSend>(link, kText);
    c.before(device);
    device.HangUp();
    if (!send) send = std::make_unique<ClientSend>(link, kText);
    EXPECT_EQ(ResultOrStop(*send, link), 105);
    StopLink();
  }
}

}  // namespace
