// The labelling machine's flow: logos stored in pieces, the layout, the print
// order and the label loop with its polls.
#include <gtest/gtest.h>

#include "image/lumo_page_image.h"
#include "platform/files.h"
#include "tests/device_fixture.h"

using namespace lumopmon_test;

namespace {

// Stands in for the source that writeLogo() asks about the print job. The value and the success of
// the call are set independently: `status` is written even when `readable` makes the call fail.
class FakeJobs : public LumoJobStatusSource {
 public:
  bool getJobStatus(DWORD, DWORD* s) override {
    *s = status;
    return readable;
  }
  DWORD status = 0;
  bool readable = true;
};

// A positive acknowledgement: header, code 4100 and a zero word. Tests queue it to bring a later
// reply to the request it is meant for.
const ReplyAnswer kAck{0, std::string(4, '\0') + word(0x4100) + word(0)};

class LogoTest : public DeviceTest {
 protected:
  // list2_ has data from the start, while list1_ stays empty so that each test chooses the first
  // logo's size.
  LogoTest() : list1_(408, 80, true, false), list2_(408, 80, true, false) {
    const std::uint8_t b[] = {0x41, 0x00};
    list2_.addBlock(0, b, sizeof b);
  }
  // A labelling machine with logo number 40, layout 12 and the given remote mode.
  LumoDevice& machine(int remoteMode = 0, LogThread* logger = nullptr) {
    // lockedDevice() clears the record after reserving, and reading the configuration sends
    // nothing, so the recorded requests are those of writeLogo() alone. The file must be written
    // before readConfAutomatenablauf() reads it.
    LumoDevice& d = lockedDevice(logger);
    char path[1024];
    EXPECT_TRUE(GetPrinterCfgFile(std::u16string_view(u"M1"), path, sizeof path, true));
    const std::string file = "CONFIG_LOGO_NR=40\nCONFIG_LAYOUT_NR=12\nCONFIG_MIREXP_LABELLING_POS=3\n"
                             "CONFIG_REMOTE_BETRIEBSART=" + std::to_string(remoteMode) + "\n";
    EXPECT_TRUE(platform::write_file_atomic(std::string(path), file));
    EXPECT_EQ(d.readConfAutomatenablauf(u"M1"), 0);
    return d;
  }
  // The list code (first two data bytes) of each request.
  std::vector<std::string> codes() {
    std::vector<std::string> out;
    for (const ServerCall& c : requests()) out.push_back(dataHex(c).substr(0, 5));
    return out;
  }
  LumoPageImage list1_, list2_;
  FakeJobs jobs_;
};

}  // namespace

// A piece holds at most 1020 data bytes. 2500 bytes become 1020, 1020 and 460, coded 66 14 for the
// first, 66 15 for the middle and 66 16 for the last; exactly 1020 still fits the single piece, 66
// 10.
TEST_F(LogoTest, LogoPieces) {
  struct Case {
    std::size_t size;
    std::vector<std::string> codes;  // for the first logo
  } cases[] = {
      {2500, {"66 14", "66 15", "66 16"}},
      {1020, {"66 10"}},
  };
  for (const Case& c : cases) {
    // A new device has no record of stored logos, so each case sends them all again.
    device_.reset();
    LumoDevice& d = machine();
    LumoPageImage list1(408, 80, true, false);
    const std::vector<std::uint8_t> data(c.size, 0x41);
    list1.addBlock(0, data.data(), data.size());
    EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1, 10, 1, &list2_, 4), 0);
    std::vector<std::string> expected = c.codes;
    for (const char* more : {"66 10", "66 00", "36 01"}) expected.push_back(more);  // logo 2, layout, order
    EXPECT_EQ(codes(), expected) << c.size;
  }
  auto sent = requests();
  // The single piece names its logo: EL12 40, EL10 408, EL11 10, EW10 1, ET01 "Logo".
  EXPECT_EQ(dataHex(sent[0]).substr(0, 71),
            "66 10 04 20 62 12 00 00 00 28 62 10 00 00 01 98 62 11 00 00 00 0A 61 10");
  // The second logo carries the next number.
  EXPECT_EQ(dataHex(sent[1]).substr(12, 17), "62 12 00 00 00 29");
}

// The word after the list code counts everything behind it, the closing 40 02 included. For the
// second piece, 4 bytes of index, 4 before the data, 1020 of data and 2 at the end make 1030, or
// 0x0406.
TEST_F(LogoTest, PiecesOfALongLogoCarryTheirIndexAndSize) {
  LumoDevice& d = machine();
  const std::vector<std::uint8_t> data(2500, 0x41);
  list1_.addBlock(0, data.data(), data.size());
  ASSERT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 0);
  auto sent = requests();
  EXPECT_EQ(dataHex(sent[0]).substr(0, 17), "66 14 04 20 62 12");
  EXPECT_EQ(dataHex(sent[1]).substr(0, 35), "66 15 04 06 61 0E 00 01 67 00 03 FC");  // 1020 bytes
  EXPECT_EQ(dataHex(sent[2]).substr(0, 35), "66 16 01 D6 61 0E 00 02 67 00 01 CC");  // 460 bytes
}

// A row of 160 dots takes 20 bytes. Rows 1, 2 and 5 are given, so rows 3 and 4 are filled with
// zeros and the data is 5 * 20 = 100 bytes (0x64); nothing is added for row 0. The rows value is 5
// and not the 99 passed in.
TEST_F(LogoTest, UncompressedLogosGetTheirMissingRows) {
  setSetting("CompressImage", "0");
  LumoDevice& d = machine();
  LumoPageImage list1(160, 80, false, false);
  const std::vector<std::uint8_t> row(20, 0xFF);
  for (unsigned r : {1u, 2u, 5u}) list1.addBlock(r, row.data(), row.size());
  ASSERT_EQ(d.writeLogo(&jobs_, 1, &list1, 99, 1, &list2_, 4), 0);
  const std::string first = dataHex(requests().at(0));
  EXPECT_EQ(first.substr(54, 11), "00 00 00 05") << "the rows value is the last block's row";
  std::string expectedData;
  for (int i = 0; i < 20 * 2; ++i) expectedData += "FF ";
  for (int i = 0; i < 20 * 2; ++i) expectedData += "00 ";
  for (int i = 0; i < 20; ++i) expectedData += "FF ";
  expectedData.pop_back();
  EXPECT_NE(first.find("67 00 00 64 " + expectedData + " 40 02"), std::string::npos) << first;
}

// The layout puts the logos one below the other: with heights 10 and 4, the first field runs from
// 0 to 10, the second from 10 to 14, and the label ends at 14 (0x0E). The fields refer to 02 24
// and 02 62, and the print order gives these the logo numbers 40 (0x28) and 41 (0x29), so both
// telegrams must use the same references.
TEST_F(LogoTest, LayoutAndPrintOrderBytes) {
  LumoDevice& d = machine();
  list1_.addBlock(0, reinterpret_cast<const std::uint8_t*>("AB"), 2);
  ASSERT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 0);
  auto sent = requests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(dataHex(sent[2]),
            "66 00 00 84 61 0D 00 03 62 01 00 00 00 00 62 02 00 00 00 00 62 03 00 00 01 98 62 04 00 00 00 0E "
            "62 00 00 00 00 2B 67 01 00 0E 44 72 75 63 6B 65 72 74 72 65 69 62 65 72 60 00 "
            "66 07 00 22 62 01 00 00 00 00 62 02 00 00 00 00 62 03 00 00 01 98 62 04 00 00 00 0A 41 02 02 24 "
            "61 0A 00 00 40 02 "
            "66 07 00 22 62 01 00 00 00 00 62 02 00 00 00 0A 62 03 00 00 01 98 62 04 00 00 00 0E 41 02 02 62 "
            "61 0A 00 00 40 02 40 02");
  EXPECT_EQ(dataHex(sent[3]),
            "36 01 00 1E 31 02 00 00 31 00 00 00 01 09 00 00 02 24 00 00 00 28 02 62 00 00 00 29 01 17 20 0B 40 02");
  struct Case {
    unsigned resolution, code;
  } cases[] = {{60, 1}, {75, 2}, {80, 3}, {120, 4}, {203, 0}};
  for (const Case& c : cases) EXPECT_EQ(LumoDevice::resolutionCode(c.resolution), c.code);
}

TEST_F(LogoTest, LabelLoop) {
  LumoDevice& d = machine();
  list1_.addBlock(0, reinterpret_cast<const std::uint8_t*>("AB"), 2);
  ASSERT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 0);
  EXPECT_EQ(codes(), (std::vector<std::string>{"66 10", "66 10", "66 00", "36 01"})) << "one order, no poll";

  table_.calls.clear();
  // The reply 1 counts no label and leads to another poll, while each 0 counts one, so 3 labels
  // take 4 polls here.
  table_.replies = {valueL(0x3212, 1), valueL(0x3212, 0), valueL(0x3212, 0), valueL(0x3212, 0)};
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 3, &list2_, 4), 0);
  EXPECT_EQ(codes(), (std::vector<std::string>(4, "32 12"))) << "the same job: polls only";

  // A time-out once the logos are stored asks for a repeat; the count is kept.
  table_.calls.clear();
  // One label is counted before the time-out, so the repeat needs two zeros instead of three. The
  // finished call before this one does not count, or there would be no poll at all.
  table_.replies = {valueL(0x3212, 0), failure(104)};
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 3, &list2_, 4), 500);
  table_.replies = {valueL(0x3212, 0), valueL(0x3212, 0)};
  table_.calls.clear();
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 3, &list2_, 4), 0);
  EXPECT_EQ(requests().size(), 2u) << "the label counted before the time-out stays counted";

  jobs_.status = 0x100;
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 2050);
  jobs_.status = 0x4;
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 2050);
}

// While logos are still being stored a time-out keeps its 3000; only the label loop turns it into
// 500.
TEST_F(LogoTest, TimeOutWhileStoringIsReturnedAsIs) {
  LumoDevice& d = machine();
  list1_.addBlock(0, reinterpret_cast<const std::uint8_t*>("AB"), 2);
  table_.replies = {failure(104)};
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 3000);
  EXPECT_EQ(d.writeLogo(&jobs_, 1, nullptr, 10, 1, &list2_, 4), 2000);
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, nullptr, 4), 2000);
}

// Replies are used in order, so the acknowledgements for two logos and the layout come first. Of
// the polled values, 3 means another poll and 4 ends the wait. In this mode no print order (36 01)
// follows the layout.
TEST_F(LogoTest, RemoteModeTwoWaitsForReadinessThenWritesThePosition) {
  LumoDevice& d = machine(2);
  list1_.addBlock(0, reinterpret_cast<const std::uint8_t*>("AB"), 2);
  table_.replies = {kAck, kAck, kAck, valueL(0x02D7, 3), valueL(0x02D7, 4)};
  ASSERT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 0);
  auto sent = requests();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(dataHex(sent[3]), "02 D7 00 00 00 00");
  EXPECT_EQ(dataHex(sent[4]), "02 D7 00 00 00 00");
  EXPECT_EQ(dataHex(sent[5]), "02 14 00 00 00 04") << "labelling position 3 + 1";
}

// Each failure of the flow leaves its own line in the port log.
TEST_F(LogoTest, FailuresOfTheFlowAreLoggedWithTheirTexts) {
  TestLog log;
  LumoDevice& d = machine(0, log.get());
  list1_.addBlock(0, reinterpret_cast<const std::uint8_t*>("AB"), 2);
  EXPECT_EQ(d.writeLogo(&jobs_, 1, nullptr, 10, 1, &list2_, 4), 2000);
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, nullptr, 4), 2000);
  // The debug code decides what a refusal returns: 0x11 gives the general 2000, 0x4A7D gives 1020
  // for a block outside the label.
  table_.replies = {nack(5, 0x6610, 0x11)};
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 2000);
  table_.replies = {nack(5, 0x6610, 0x4A7D)};
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 1020);
  // Two acknowledgements move the refusal to the layout, three to the print order. This works
  // because a call that failed while storing makes the next one start again at the first logo.
  table_.replies = {kAck, kAck, nack(5, 0x6600, 0x11)};
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 2000);
  table_.replies = {kAck, kAck, kAck, nack(5, 0x3601, 0x12)};
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 2000);
  EXPECT_EQ(d.writeLogo(nullptr, 1, &list1_, 10, 1, &list2_, 4), 0) << "the print order goes without a handler";
  // Job data that cannot be read is logged but does not stop the labels; a readable status of
  // 0x100 does.
  table_.replies = {valueL(0x3212, 0)};
  jobs_.readable = false;
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 0);
  jobs_.readable = true;
  jobs_.status = 0x100;
  EXPECT_EQ(d.writeLogo(&jobs_, 1, &list1_, 10, 1, &list2_, 4), 2050);
  // The log is local, so the device must be gone before it. text() stops the writer and therefore
  // comes after the last device.
  device_.reset();
  platform::com::set_initialize_failure(E_FAIL);
  {
    LumoDevice uninitialised(80160, log.get());
    DWORD value = 0;
    EXPECT_EQ(uninitialised.queryIsMirexPReady(&value, 0), 2010);
  }
  platform::com::set_initialize_failure(S_OK);
  const std::string text = log.text();
  // The order of the lines is not checked, but prefix and line end are part of the search, so a
  // piece of a longer message does not match.
  for (const char* line : {
           "Image is null!",
           "Image2 is null!",
           "Error Received from Tavo-Device: LGW_UFKENN=0x6610, LGW_RETURN=0x0005, LGW_DEBUG=0x0011 (17)",
           "Error writing block 1 of 1 !",
           "Block outside of the label, dumping further data...!",
           "Sending telegram(layout)...",
           "Receiving response(layout)...",
           "Error Received from Tavo-Device(layout): LGW_UFKENN=0x6600, LGW_RETURN=0x0005, LGW_DEBUG=0x0011 (17)",
           "Error Received from Tavo-Device(psv_pack): LGW_UFKENN=0x3601, LGW_RETURN=0x0005, LGW_DEBUG=0x0012 (18)",
           "Telegram send successfully(psv_pack)...",
           "LumoDevice::writeLogo() finshed...",
           "LumoDevice::writeLogo() can't access lumoHandler!",
           "LumoDevice::writeLogo() can't access spooler job data!",
           "LumoDevice::writeLogo() checks spooler status: 256 (0x00000100)",
           "LumoDevice::writeLogo() aborted by user/spooler!",
           "Device not initialized!",
       })
    EXPECT_NE(text.find(std::string("; ") + line + "\r\n"), std::string::npos) << line << "\n" << text;
}
