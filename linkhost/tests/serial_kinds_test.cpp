// Scanner, terminal and height-gauge lines: plain text from the device becomes a
// telegram with one text operand; only the terminal is answered.
#include <thread>

#include "serial_test_support.h"

namespace {

using sim::Bytes;

// The text of the telegram's one data-block operand with `code`.
std::string TextOf(const Bytes& telegram, std::uint16_t code) { return sim::FindText(telegram, code).value_or("<none>"); }

TEST_F(SerialLinkTest, AScannerTextIsDeliveredByteForByteAndNothingIsWritten) {
  Start(3, sim::LineRole::kRawText);
  device_->WriteRaw("\x01" "4006381333931" "\x03");
  ASSERT_TRUE(delivered_.WaitFor(1));
  // Address word 1, "T", device address 0, the server's address 1, operand 0x0787
  // with the 13 characters and its pad byte.
  EXPECT_EQ(sim::ToHex(delivered_.Get()[0]), "D0540001" "0787000D" + sim::ToHex(Bytes{'4', '0', '0', '6', '3', '8', '1', '3', '3', '3', '9', '3', '1'}) + "00");
  // The receiver handles texts one after the other: once the next one is
  // delivered, any answer to the first would have been written.
  device_->WriteRaw("\x01" "1" "\x03");
  ASSERT_TRUE(delivered_.WaitFor(2));
  EXPECT_EQ(device_->FromServer(), "");
}

TEST_F(SerialLinkTest, AHeightGaugeMessageEndsWithSilence) {
  Start(6, sim::LineRole::kRawText);
  device_->WriteRaw("12.5");
  ASSERT_TRUE(delivered_.WaitFor(1));
  EXPECT_EQ(TextOf(delivered_.Get()[0], 0x0787), "12.5");
  device_->WriteRaw("7");
  ASSERT_TRUE(delivered_.WaitFor(2));
  EXPECT_EQ(TextOf(delivered_.Get()[1], 0x0787), "7");
  EXPECT_EQ(device_->FromServer(), "");
}

TEST_F(SerialLinkTest, ATerminalBlockIsAcknowledgedOrRejectedByItsCheckByte) {
  Start(4, sim::LineRole::kRawText);
  const char good = static_cast<char>('A' ^ 'B' ^ 0x03);
  device_->WriteRaw(std::string("\x01" "AB\x03") + good);
  ASSERT_TRUE(delivered_.WaitFor(1));
  EXPECT_EQ(TextOf(delivered_.Get()[0], 0x0788), "AB");
  ASSERT_TRUE(device_->WaitForServerBytes(0x06, 1, 3000));
  device_->WriteRaw(std::string("\x01" "AB\x03") + static_cast<char>(good ^ 1));
  ASSERT_TRUE(device_->WaitForServerBytes(0x15, 1, 3000));
  EXPECT_EQ(device_->FromServer(), "\x06\x15");
  EXPECT_EQ(delivered_.Get().size(), 1u);
  // A telegram for a terminal fails at once.
  ClientSend send(*link_, {0x90, 0x54, 0x05});
  EXPECT_EQ(send.Result(), 105);
}

TEST_F(SerialLinkTest, EmptyTextsAreNotDeliveredAndLongOnesAreCut) {
  Start(3, sim::LineRole::kRawText);
  // Per-character entries would make the long text slow to read.
  TavoLogOpen("TestLog", TAVO_LOG_ERROR, true, false, "LOG");
  device_->WriteRaw("\x01\x03");
  const std::string longText(CComReceiver::kMaxForwardText + 9, '7');
  device_->WriteRaw("\x01" + longText + "\x03");
  // The empty text came first: had it been delivered, it would be the first.
  ASSERT_TRUE(delivered_.WaitFor(1, 20000));
  ASSERT_EQ(delivered_.Get().size(), 1u);
  EXPECT_EQ(TextOf(delivered_.Get()[0], 0x0787), longText.substr(0, CComReceiver::kMaxForwardText));
}

}  // namespace
