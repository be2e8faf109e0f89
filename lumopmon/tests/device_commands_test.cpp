// LumoDevice's printer commands against the fake server: the telegrams they send
// and how the replies map to results.
#include <gtest/gtest.h>

#include <functional>

#include "image/lumo_page_image.h"
#include "tests/device_fixture.h"

using namespace lumopmon_test;

// Pins the whole telegram for one block. The device must be locked first, as the lock handle
// 0x1234 travels in it.
TEST_F(DeviceTest, PixelBlockTelegramBytes) {
  LumoDevice& d = lockedDevice();
  // The block's bytes are carried as they are; they are not decoded here.
  const BYTE data[] = {0x83, 0x03, 0x12};
  ASSERT_EQ(d.writePixelRam(408, 80, 0, 1, data, sizeof data), 0);
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(comPrefix(sent[0]), "C44A1");
  // After the handle come the arguments in call order, high byte first: 408 as 00 00 01 98, 80 as
  // 00 50, then 0 and 1. The length 00 03 stands directly before the three data bytes.
  EXPECT_EQ(telHex(sent[0]),
            "D0 51 00 00 66 18 00 24 62 1C 00 00 12 34 62 10 00 00 01 98 61 0D 00 50 62 1B 00 00 00 00 "
            "61 10 00 01 67 00 00 03 83 03 12 00 40 02");
}

TEST_F(DeviceTest, ReserveAndRelease) {
  LumoDevice& d = openDevice();
  // A handle of 0 in a positive reply means that someone else holds the printer, so reserve()
  // fails and stores nothing.
  table_.replies = {valueL(0xA204, 0)};
  EXPECT_EQ(d.reserve(), 1010);
  EXPECT_EQ(d.lockHandle(), 0u);
  EXPECT_EQ(d.release(), 2020) << "nothing to unlock";

  table_.replies = {valueL(0xA204, 0x1234)};
  EXPECT_EQ(d.reserve(), 0);
  // The call list is emptied so that the check below proves the second reserve() sent nothing.
  table_.calls.clear();
  EXPECT_EQ(d.reserve(), 0) << "a held lock";
  EXPECT_TRUE(requests().empty());

  table_.replies = {nack(5, 0xA205, 0)};
  EXPECT_EQ(d.release(), 2000);
  EXPECT_EQ(d.lockHandle(), 0x1234u) << "a refused unlock keeps the handle";
  // The handle was kept after the refusal, so the unlock can be tried again. With the listed
  // replies used up, the fake server acknowledges.
  EXPECT_EQ(d.release(), 0);
  EXPECT_EQ(d.lockHandle(), 0u);
}

// A lock the port still held when its connection broke (the unlock failed), or
// when its process died, is released with its handle before the next reserve; the
// printer keeps a lock until then.
TEST_F(DeviceTest, ALockLeftByALostConnectionIsReleasedBeforeTheNextReserve) {
  lockedDevice();
  table_.replies = {failure(105)};  // the server is gone: the unlock of the tear-down fails
  device_.reset();

  // The order of the rows matters. The first leaves the record of the old lock in place, and the
  // second needs it to have something to release.
  struct Case {
    const char* what;
    ReplyAnswer unlock;
    int result;
    std::vector<std::string> codes;  // the requests' codes
  } cases[] = {
      {"printer not reached: the record stays", failure(104), 3000, {"A2 05"}},
      {"printer refuses: it no longer holds the lock", nack(161, 0xA205, 0), 0, {"A2 05", "A2 04"}},
  };
  for (const Case& c : cases) {
    LumoDevice& d = openDevice();
    // The reserve reply is always queued, but in the first row it stays unused: as long as the old
    // lock may still be held, no reserve is sent.
    table_.replies = {c.unlock, valueL(0xA204, 0x99)};
    EXPECT_EQ(d.reserve(), c.result) << c.what;
    auto sent = requests();
    ASSERT_EQ(sent.size(), c.codes.size()) << c.what;
    // The unlock carries the handle of the lost connection, not one from the new device.
    EXPECT_EQ(dataHex(sent[0]), "A2 05 00 00 12 34") << c.what;
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(dataHex(sent[i]).substr(0, 5), c.codes[i]) << c.what;
  }
  // Released: the next device of the port (a new process) has nothing left to release.
  table_.replies.clear();  // the unlock of the tear-down is acknowledged
  device_.reset();
  LumoDevice& d = openDevice();
  // Only one reply is queued, so an extra unlock before the reserve would show in the request
  // count.
  table_.replies = {valueL(0xA204, 0x77)};
  EXPECT_EQ(d.reserve(), 0);
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(dataHex(sent[0]).substr(0, 5), "A2 04");
}

// From version 7.40 on the page is cleared by one command. Below that, clearPage() gives the lock
// back and takes it again, so the handle changes on the way.
TEST_F(DeviceTest, ClearPageByVersion) {
  struct Case {
    const char* version;
    std::vector<std::string> codes;  // the request codes after the version query
  } cases[] = {
      {"7.39", {"A2 05", "A2 04"}},
      {"7.40", {"A2 07"}},
      {"8.05", {"A2 07"}},
  };
  for (const Case& c : cases) {
    device_.reset();
    LumoDevice& d = lockedDevice();
    table_.replies = {valueT(0x970C, c.version)};
    // The older way needs two more replies, in this order: an acknowledged unlock, then the new
    // handle. For the newer way the server's default acknowledgement is enough.
    if (c.codes.size() == 2) table_.replies.push_back({0, header() + word(0x4100) + word(0)});
    if (c.codes.size() == 2) table_.replies.push_back(valueL(0xA204, 0x55));
    EXPECT_EQ(d.clearPage(), 0) << c.version;
    auto sent = requests();
    // One more than the listed codes, for the version query that decides the way.
    ASSERT_EQ(sent.size(), c.codes.size() + 1) << c.version;
    EXPECT_EQ(dataHex(sent[0]), "97 0C 00 01 20 00");
    for (size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(dataHex(sent[i + 1]).substr(0, 5), c.codes[i]) << c.version;
  }
  // Return code 161 on the clear: no handle any more.
  table_.replies = {nack(161, 0xA207, 0)};
  // This goes on with the device of the last row. Its version is cached, so the refusal is the
  // first reply it gets. A row below 7.40 placed last would break this check.
  EXPECT_EQ(device_->clearPage(), 2020);
  EXPECT_EQ(device_->lockHandle(), 0u);
}

TEST_F(DeviceTest, WriteImageGoesOnAfterMemoryWarningAndStopsOutsideTheLabel) {
  LumoPageImage blocks(408, 80, true, false);
  const std::uint8_t bytes[] = {0x41, 0x00};
  // Five blocks, so the number of requests shows whether writing went on after the second one.
  for (unsigned row = 0; row < 5; ++row) blocks.addBlock(row * 10, bytes, sizeof bytes);
  // An empty reply stands for an acknowledgement. Debug code 0x4A81 lets the remaining blocks go
  // out, and the result is 1021 only if the last block got it; an earlier one is forgotten when
  // later blocks succeed. The other refusals and a lost connection stop at once, after two
  // requests.
  struct Case {
    std::vector<ReplyAnswer> replies;
    int result;
    size_t sent;
  } cases[] = {
      {{{}, nack(1, 0x6618, 0x4A81)}, 0, 5},
      {{{}, nack(1, 0x6618, 0x4A81), {}, {}, nack(1, 0x6618, 0x4A81)}, 1021, 5},
      {{{}, nack(1, 0x6618, 0x4A7D)}, 1020, 2},
      {{{}, nack(1, 0x6618, 0x4A80)}, 1020, 2},
      {{{}, nack(1, 0x6618, 0x1111)}, 2000, 2},
      {{{}, failure(104)}, 3000, 2},
  };
  LumoDevice& d = lockedDevice();
  for (Case& c : cases) {
    table_.calls.clear();
    table_.replies.clear();
    for (ReplyAnswer& r : c.replies) {
      // Turns the empty entries into real acknowledgements, built here because the table cannot
      // call the fixture's helpers as briefly.
      if (r.result == 0 && r.bytes.empty()) r.bytes = header() + word(0x4100) + word(0);
      table_.replies.push_back(r);
    }
    EXPECT_EQ(d.writeImage(&blocks), c.result);
    EXPECT_EQ(requests().size(), c.sent);
  }
  EXPECT_EQ(d.writeImage(nullptr), 2000);
}

TEST_F(DeviceTest, PrintLabelRefusalsByReturnCodeHandOutTheDebugCode) {
  // Here the return code decides the result. The debug code is the one that means a memory warning
  // for pixel blocks, yet it changes nothing and is only passed on.
  struct Case {
    unsigned ret;
    int result;
  } cases[] = {{157, 2050}, {318, 2060}, {161, 2020}, {5, 2000}};
  LumoDevice& d = lockedDevice();
  for (const Case& c : cases) {
    table_.replies = {nack(c.ret, 0xA206, 0x4A81)};
    WORD debug = 0;
    EXPECT_EQ(d.printLabel(&debug), c.result) << c.ret;
    EXPECT_EQ(debug, 0x4A81);
  }
  table_.calls.clear();
  WORD debug = 0;
  EXPECT_EQ(d.printLabel(&debug), 0);
  EXPECT_EQ(dataHex(requests().at(0)), "A2 06 00 00 12 34");
}

TEST_F(DeviceTest, StatusAndMode) {
  LumoDevice& d = openDevice();
  // Only the low 16 bits are the status: 0x00020005 gives 5.
  table_.replies = {valueL(0x3203, 0x00020005)};
  DWORD status = 0;
  EXPECT_EQ(d.queryStatus(&status), 0);
  EXPECT_EQ(status, 5u);
  EXPECT_EQ(d.queryStatus(nullptr), 2000);

  // The mode is put together from two queries, output first and then technique. Output 2 gives 1
  // or 3, output 0 gives 2 or 4, and output 1 gives 5 or 6.
  struct Case {
    unsigned output, technique;
    DWORD mode;
  } cases[] = {{0, 0, 2}, {0, 1, 4}, {2, 0, 1}, {2, 1, 3}, {1, 0, 5}, {1, 1, 6}};
  for (const Case& c : cases) {
    table_.replies = {valueW(0x01A2, c.output), valueW(0x01A9, c.technique)};
    DWORD mode = 0;
    EXPECT_EQ(d.queryMode(&mode), 0);
    EXPECT_EQ(mode, c.mode) << c.output << "/" << c.technique;
  }
}

TEST_F(DeviceTest, PrintheadReadTable) {
  struct Case {
    unsigned type;
    DWORD width, resolution;
  } cases[] = {{0, 85, 75}, {1, 105, 60}, {6, 168, 80}, {10, 162, 120}, {14, 162, 60}, {100, 54, 80}, {99, 0, 0}};
  // An unknown type such as 99 is no error: the call succeeds with width and resolution 0, so
  // callers have to check for 0 themselves.
  for (const Case& c : cases) {
    device_.reset();
    LumoDevice& d = openDevice();
    table_.replies = {valueW(0x017F, c.type)};
    // Both start at 1 so that the zeros of the unknown type are seen to be written.
    DWORD width = 1, resolution = 1;
    EXPECT_EQ(d.getPrinthead(&width, &resolution), 0);
    EXPECT_EQ(width, c.width) << c.type;
    EXPECT_EQ(resolution, c.resolution) << c.type;
    table_.calls.clear();
    // The second call is answered from memory, for the unknown type as well. Only a new device
    // asks the printer again.
    EXPECT_EQ(d.getPrinthead(&width, &resolution), 0);
    EXPECT_TRUE(requests().empty()) << "cached";
  }
}

TEST_F(DeviceTest, PrintheadSetTable) {
  struct Case {
    DWORD width, resolution;
    int result;
    // The type the pair must be turned into. Refused pairs are turned down before anything is
    // sent.
    int type;  // -1: no telegram
  } cases[] = {
      {81, 75, 0, 0},    {51, 75, 0, 2},   {105, 60, 0, 1},    {168, 80, 0, 6},  {162, 120, 0, 10},
      {85, 75, 2000, -1},  // type 0 reads 85 wide but is set with 81
      {54, 80, 2000, -1},  // type 100 cannot be set
      {81, 90, 2000, -1},
  };
  for (const Case& c : cases) {
    device_.reset();
    LumoDevice& d = openDevice();
    EXPECT_EQ(d.setPrinthead(c.width, c.resolution), c.result) << c.width << "/" << c.resolution;
    auto sent = requests();
    if (c.type < 0) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    char expected[32];
    // The type goes out as two bytes, high byte first, so type 10 becomes "01 7F 00 0A".
    std::snprintf(expected, sizeof expected, "01 7F %02X %02X", c.type >> 8, c.type & 0xFF);
    EXPECT_EQ(dataHex(sent[0]), expected);
    table_.calls.clear();
    // A pair that was set is remembered, and setting it again succeeds without a telegram.
    EXPECT_EQ(d.setPrinthead(c.width, c.resolution), 0);
    EXPECT_TRUE(requests().empty()) << "no change";
  }
}

TEST_F(DeviceTest, RotationAndLayoutLengthAreCached) {
  LumoDevice& d = openDevice();
  // Only modes 0 and 1 can be set; 2 is refused without asking the printer.
  EXPECT_EQ(d.setRotationMode(2), 2000);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(d.setRotationMode(1), 0);
  EXPECT_EQ(d.setRotationMode(1), 0);
  EXPECT_EQ(d.setLayoutLength(600), 0);
  EXPECT_EQ(d.setLayoutLength(600), 0);
  auto sent = requests();
  // Four accepted calls, two telegrams: the repeated values are not sent. The length is four
  // bytes, 600 being 00 00 02 58.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(dataHex(sent[0]), "01 9B 00 01");
  EXPECT_EQ(dataHex(sent[1]), "02 C6 00 00 02 58");
  // A length not read yet is never taken as the one set, whatever its value.
  device_.reset();
  LumoDevice& fresh = openDevice();
  EXPECT_EQ(fresh.setLayoutLength(0xFFFFFFFF), 0);
  EXPECT_EQ(requests().size(), 1u);
  // Any rotation value other than 0 would be read as on; the printer's 7 is reported as 1.
  table_.replies = {valueW(0x019B, 7)};
  DWORD rotation = 9;
  EXPECT_EQ(fresh.queryRotationMode(&rotation), 0);
  EXPECT_EQ(rotation, 1u);
}

TEST_F(DeviceTest, VersionText) {
  // The two parts are read as whole numbers. "7.4" has minor 4, not 40, and so ranks below 7.40;
  // "10.05" has minor 5.
  struct Case {
    const char* text;
    DWORD major, minor;
  } cases[] = {{"8.60", 8, 60}, {"7.4", 7, 4}, {"10.05", 10, 5}};
  for (const Case& c : cases) {
    device_.reset();
    LumoDevice& d = openDevice();
    table_.replies = {valueT(0x970C, c.text)};
    DWORD major = 0, minor = 0;
    EXPECT_EQ(d.getVersion(&major, &minor), 0);
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
    EXPECT_EQ(dataHex(requests().at(0)), "97 0C 00 01 20 00");
    EXPECT_EQ(d.getVersion(&major, &minor), 0);
    EXPECT_EQ(requests().size(), 1u) << "cached";
  }
}

// What a command refuses, and what the printer refuses, each with its own log line.
TEST_F(DeviceTest, RefusalsAndMissingOutValuesAreLoggedWithTheirTexts) {
  const BYTE data[] = {0x83, 0x03, 0x12};
  // Each row names the log text, whether the device starts out locked, the step and its result.
  // The steps queue their own replies, because these have to be in place just before the command
  // is sent.
  struct Case {
    const char* line;
    bool locked;
    std::function<int(LumoDevice&)> step;
    int result;
  } cases[] = {
      {"Device already locked!", false,
       [&](LumoDevice& d) {
         table_.replies = {valueL(0xA204, 0)};
         return d.reserve();
       },
       1010},
      {"Device already reserved!", true, [](LumoDevice& d) { return d.reserve(); }, 0},
      {"Device locked (handle: 0x00001234)...", false,
       [&](LumoDevice& d) {
         table_.replies = {valueL(0xA204, 0x1234)};
         return d.reserve();
       },
       0},
      {"Device released (old handle was 0x00001234)", true, [](LumoDevice& d) { return d.release(); }, 0},
      {"No handle to unlock!", false, [](LumoDevice& d) { return d.release(); }, 2020},
      {"No handle for device!", false, [](LumoDevice& d) { return d.clearPage(); }, 2020},
      {"pStatus = NULL!", false, [](LumoDevice& d) { return d.queryStatus(nullptr); }, 2000},
      {"pMode = NULL!", false, [](LumoDevice& d) { return d.queryMode(nullptr); }, 2000},
      {"pLength = NULL!", false, [](LumoDevice& d) { return d.queryLayoutLength(nullptr); }, 2000},
      {"pPixel = NULL!", false,
       [&](LumoDevice& d) {
         // The value is fetched once so that the null pointer meets the cached path, which must
         // refuse it too.
         table_.replies = {valueL(0x6210, 640)};
         DWORD p = 0;
         EXPECT_EQ(d.getPrintheadPixel(&p), 0);
         return d.getPrintheadPixel(nullptr);  // from the cache
       },
       2000},
      {"pWidth = NULL!", false,
       [&](LumoDevice& d) {
         table_.replies = {valueW(0x017F, 4)};
         DWORD w = 0, r = 0;
         EXPECT_EQ(d.getPrinthead(&w, &r), 0);
         return d.getPrinthead(nullptr, &r);  // from the cache
       },
       2000},
      {"pRes = NULL!", false, [](LumoDevice& d) { DWORD w; return d.queryPrinthead(&w, nullptr); }, 2000},
      {"pMajor = NULL!", false,
       [&](LumoDevice& d) {
         // As above, the first call fills the cache and the second has only the missing major
         // number to complain about.
         table_.replies = {valueT(0x970C, "8.60")};
         DWORD major = 0, minor = 0;
         EXPECT_EQ(d.getVersion(&major, &minor), 0);
         return d.getVersion(nullptr, &minor);  // from the cache
       },
       2000},
      {"pMinor = NULL!", false, [](LumoDevice& d) { DWORD m; return d.queryVersion(&m, nullptr); }, 2000},
      {"Invalid mode: 2", false, [](LumoDevice& d) { return d.setRotationMode(2); }, 2000},
      {"res illegal!", false, [](LumoDevice& d) { return d.setPrinthead(81, 90); }, 2000},
      {"width illegal!", false, [](LumoDevice& d) { return d.setPrinthead(85, 75); }, 2000},
      {"Block lays (partially) outside the label! Device is cutting some data away...", true,
       [&](LumoDevice& d) {
         // For pixel blocks the debug code chooses the text and the result. The return code is 5
         // here and 1 in the writeImage test, with the same outcome.
         table_.replies = {nack(5, 0x6618, 0x4A80)};
         return d.writePixelRam(408, 80, 0, 1, data, sizeof data);
       },
       1020},
      {"Printer memory ist too small! Device is cutting some data away...", true,
       [&](LumoDevice& d) {
         table_.replies = {nack(5, 0x6618, 0x4A81)};
         return d.writePixelRam(408, 80, 0, 1, data, sizeof data);
       },
       1021},
      {"Error Received from Tavo-Device: LGW_UFKENN=0x6618, LGW_RETURN=0x0005, LGW_DEBUG=0x0011 (17)", true,
       [&](LumoDevice& d) {
         // A debug code without a text of its own gives the general line, which shows it in hex
         // and in decimal: 0x11 is 17.
         table_.replies = {nack(5, 0x6618, 0x11)};
         return d.writePixelRam(408, 80, 0, 1, data, sizeof data);
       },
       2000},
      {"Can't print!", true,
       [&](LumoDevice& d) {
         table_.replies = {nack(157, 0xA206, 0)};
         return d.printLabel(nullptr);
       },
       2050},
      {"No communication!", true,
       [&](LumoDevice& d) {
         table_.replies = {nack(318, 0xA206, 0)};
         return d.printLabel(nullptr);
       },
       2060},
      {"No handle!", true,
       [&](LumoDevice& d) {
         // clearPage() asks for the version first, so that reply has to come before the refusal.
         // 8.60 leads to the single clear command, 0xA207.
         table_.replies = {valueT(0x970C, "8.60"), nack(161, 0xA207, 0)};
         return d.clearPage();
       },
       2020},
  };
  for (const Case& c : cases) {
    // Starts at -1, which no row expects, so a step that did not run is noticed.
    int result = -1;
    const std::string text = logOf([&](LumoDevice& d) { result = c.step(d); }, c.locked);
    EXPECT_EQ(result, c.result) << c.line;
    // The text is searched with the separator before it and the line end after it, so it must be
    // the complete message and not part of a longer one.
    EXPECT_NE(text.find(std::string("; ") + c.line + "\r\n"), std::string::npos) << c.line << "\n" << text;
  }
}
