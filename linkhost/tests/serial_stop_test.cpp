// A stop of a serial link ends both protocol threads promptly in every state, and
// completes a telegram in transfer with 105.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/pty.h"
#include "testkit/log_reader.h"
#include "testkit/wait.h"
#include "serial_test_support.h"

namespace {

using namespace std::chrono_literals;

TEST_F(SerialLinkTest, AStopEndsBothThreadsPromptlyInEveryState) {
  const sim::Bytes shortTel = {0x90, 0x54, 0x05};
  struct Case {
    const char* state;
    INT kind;
    sim::LineRole role;
    std::string section;
    // Brings the link into the state; answers a telegram in transfer, if any.
    std::function<std::unique_ptr<ClientSend>()> enter;
    SHORT result;  // of the telegram in transfer
  };
  const Case cases[] = {
      {"idle", 1, sim::LineRole::kDevice, "", [] { return std::unique_ptr<ClientSend>(); }, 0},
      {"enquiry out (silent device)", 1, sim::LineRole::kDevice, "",
       [&] {
         core_.SetSilent(true);
         auto send = std::make_unique<ClientSend>(*link_, shortTel);
         EXPECT_TRUE(device_->WaitForServerBytes(0x05, 1, 5000)) << "no enquiry";
         return send;
       },
       105},
      {"block out (blocks never acknowledged)", 1, sim::LineRole::kDevice, "",
       [&] {
         core_.SetIgnoreBlocks(true);
         // On a loaded machine the device can miss all three enquiries; the telegram
         // then ends with 105 before its block went out, and is sent again.
         const auto blockOut = [this] { return device_->FromServer().find("9054") != std::string::npos; };
         std::unique_ptr<ClientSend> send;
         for (int attempt = 0; attempt < 5 && !blockOut(); ++attempt) {
           send = std::make_unique<ClientSend>(*link_, shortTel);
           testkit::WaitUntil([&] { return blockOut() || send->Done(); });
         }
         EXPECT_TRUE(blockOut()) << "no block: " << device_->FromServer();
         return send;
       },
       105},
      {"reading a device block", 1, sim::LineRole::kRawText, "",
       [this]() -> std::unique_ptr<ClientSend> {
         device_->WriteRaw("\x05");
         device_->WaitForServerBytes(0x06, 1, 2000);
         device_->WriteRaw("\x01" "90");
         EXPECT_TRUE(device_->WaitIdle(5000));
         return nullptr;
       },
       0},
      {"terminal read without limit", 4, sim::LineRole::kRawText, "",
       [this]() -> std::unique_ptr<ClientSend> {
         device_->WriteRaw("x");
         EXPECT_TRUE(device_->WaitIdle(5000));
         return nullptr;
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    core_.SetBehaviour({});
    Start(c.kind, c.role, 5, "Baudrate=19200\n" + c.section);
    auto send = c.enter();
    EXPECT_LT(StopLink(), 3000ms);
    if (send) {
      EXPECT_EQ(send->Result(), c.result);
    }
    device_.reset();
  }
}

TEST_F(SerialLinkTest, AStopEndsAWriteThatTheLineDoesNotTake) {
  // The line's output is suspended (as by a device's XOFF), so the block's write
  // blocks in the port.
  WriteFile(kTavoLinkFileName, "[COM5]\nBaudrate=19200\nDialog=2\n");
  platform::PseudoTerminal pty;
  ASSERT_TRUE(pty.map_as(5));
  settings_ = std::make_unique<CTavoConfigLinkCom>(nullptr, "Dev", 1);
  settings_->SetNummer(5);
  settings_->Read();
  link_ = std::make_unique<CTavoLinkCom>(settings_.get(), TavoSerialThreads(delivered_.Sink()));
  ASSERT_EQ(link_->Init(), 0);
  const int line = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  ASSERT_EQ(tcflow(line, TCOOFF), 0);
  ClientSend send(*link_, {0x90, 0x54, 0x05});
  // The sender has come to the block's write, which the suspended line does not take.
  const testkit::LogReader log(TavoLogGet()->GetFileName());
  EXPECT_TRUE(testkit::WaitUntil([&] { return log.Text().find("WriteFile() ...") != std::string::npos; }));
  EXPECT_LT(StopLink(), 3000ms);
  EXPECT_EQ(send.Result(), 105);
  tcflow(line, TCOON);
  ::close(line);
  EXPECT_EQ(ReadLog().find("WriteFile(6) -> 6 written"), std::string::npos) << "the write did not block";
}

}  // namespace
