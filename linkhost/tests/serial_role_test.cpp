// The role a serial line plays for its device (device protocol, scanner, terminal,
// height gauge) follows the device's link type after the `tavotyp` rule, while the
// `typ` written in the section decides only whether a sender runs beside the
// receiver.
#include <memory>

#include "serial_test_support.h"
#include "settings/config_device.h"
#include "settings/config_link.h"

namespace {

std::string TextOf(const sim::Bytes& telegram, std::uint16_t code) {
  return sim::FindText(telegram, code).value_or("<none>");
}

// A terminal block with its check character ('H' ^ 'i' ^ 0x03 is '"').
const char kCheckedTerminalBlock[] = "\x01" "Hi" "\x03" "\"";

TEST_F(SerialLinkTest, TheLineRoleFollowsTheDeviceFamilyAndTypOnlyChoosesTheThreads) {
  struct Case {
    int tavotyp;
    const char* typ;  // the section's `typ`, or none
    sim::LineRole role;
    bool sender;         // a sender thread runs
    const char* line;    // what the device writes, or nothing
    WORD code;           // the text operand the delivered telegram carries
    const char* text;
    bool acknowledged;   // the block is answered with ACK
    SHORT sendResult;    // of a client telegram sent afterwards; -1: none sent
  };
  const Case cases[] = {
      // A printer family keeps the link type as written: the device protocol.
      {19, "1", sim::LineRole::kDevice, true, nullptr, 0, nullptr, false, 0},
      // A scanner family with the serial link's own kind 1: scanner texts still arrive.
      {5, "1", sim::LineRole::kRawText, true, "\x01" "4006" "\x03", 0x0787, "4006", false, -1},
      {5, nullptr, sim::LineRole::kRawText, false, "\x01" "4006" "\x03", 0x0787, "4006", false, -1},
      {7, "1", sim::LineRole::kRawText, true, "12.5", 0x0787, "12.5", false, -1},
      // A terminal family with kind 1: the block is acknowledged through the
      // sender's terminal state, and a telegram for a terminal fails at once.
      {6, "1", sim::LineRole::kRawText, true, kCheckedTerminalBlock, 0x0788, "Hi", true, 105},
      {6, "3", sim::LineRole::kRawText, false, kCheckedTerminalBlock, 0x0788, "Hi", false, -1},
      {6, nullptr, sim::LineRole::kRawText, true, kCheckedTerminalBlock, 0x0788, "Hi", true, 105},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tavotyp " << c.tavotyp << ", typ " << (c.typ ? c.typ : "none"));
    core_.SetBehaviour({});
    std::string section = "[Dev]\nnummer=5\ntavotyp=" + std::to_string(c.tavotyp) + "\n";
    if (c.typ) section += std::string("typ=") + c.typ + "\n";
    WriteFile(kTavoDeviceFileName, section);
    WriteFile(kTavoLinkFileName, "[COM5]\nBaudrate=19200\n");
    device_ = std::make_unique<sim::SerialDevice>(core_, c.role);
    ASSERT_TRUE(device_->Start(5));

    CTavoConfigDevice deviceSettings;
    deviceSettings.Read("Dev");
    std::unique_ptr<CTavoConfigLink> settings = CTavoConfigLink::Create(nullptr, &deviceSettings);
    settings->Read();
    auto* comSettings = dynamic_cast<CTavoConfigLinkCom*>(settings.get());
    ASSERT_NE(comSettings, nullptr);
    CTavoLinkCom link(comSettings, TavoSerialThreads(delivered_.Sink()));
    ASSERT_EQ(link.Init(), 0);
    EXPECT_EQ(link.HasSender(), c.sender);

    if (c.line) {
      const size_t before = delivered_.Get().size();
      device_->WriteRaw(c.line);
      ASSERT_TRUE(delivered_.WaitFor(before + 1));
      EXPECT_EQ(TextOf(delivered_.Get()[before], c.code), c.text);
    }
    if (c.acknowledged) {
      EXPECT_TRUE(device_->WaitForServerBytes(0x06, 1, 3000));
    }
    if (c.sendResult >= 0) {
      ClientSend send(link, {0x90, 0x54, 0x05});
      EXPECT_EQ(send.Result(), c.sendResult);
    }
    link.Exit();
    device_.reset();
  }
}

}  // namespace
