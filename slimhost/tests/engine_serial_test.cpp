// The engine against the simulated compact printer on a pseudo-terminal: the
// frames it writes byte for byte, the replies it files, start-up in both modes.
#include <algorithm>
#include <thread>

#include "platform/files.h"
#include "sim/label_png.h"

#include "compact/compact_printer.h"
#include "compact/compact_serial_line.h"
#include "slim_test_support.h"
#include "testkit/clock.h"
#include "testkit/wait.h"

namespace {

using sim::CompactMode;
using sim::CompactOptions;
using sim::CompactPrinter;

// Runs the engine against a simulated printer and compares the frames that arrive there and the
// replies handed back. A test calls StartPrinter, usually Lock, then sends requests through
// Exchange and reads Frames(). The engine starts the printer up with the first request that needs
// it, so start-up frames stand ahead of that request's own unless Lock has cleared them. Frames
// collect until ClearFrames, so a comparison covers what came since the last one.
class EngineSerialTest : public SlimTest {
 protected:
  void StartPrinter(CompactOptions options = {}) {
    printer_ = std::make_unique<CompactPrinter>(options);
    line_ = std::make_unique<sim::CompactSerialLine>(*printer_);
    std::string error;
    ASSERT_TRUE(line_->Start(1, &error)) << error;
    engine_ = std::make_unique<CLumo58Mon>(Lumo58DeviceInfo{"P1", 1, 1, {}});
    ASSERT_EQ(engine_->Init(), 0);
  }
  void TearDown() override {
    // The engine lets go of its port while the line still runs. Both pointers are tested because
    // StartPrinter may have stopped early.
    if (engine_) engine_->Exit();
    if (line_) line_->Stop();
  }
  // Reads the lock handle (which also starts the printer up) and forgets the frames.
  DWORD Lock() {
    // Starts at a value other than success, so that the check for 0 shows the exchange really
    // stored its result.
    WORD r = 1;
    const Bytes reply = Exchange(*engine_, ReadRequest(0xA204), &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(reply.size(), 6u);
    printer_->ClearFrames();
    // The reply is the two code bytes and a 32-bit value, high byte first: A2 04 00 00 12 34 gives
    // 0x1234. A reply of another size gives 0 and is not indexed.
    return reply.size() == 6 ? (DWORD(reply[2]) << 24 | DWORD(reply[3]) << 16 | DWORD(reply[4]) << 8 | reply[5]) : 0;
  }
  std::vector<Bytes> Frames() const { return printer_->Frames(); }

  // The line is built on *printer_, so the printer must outlive it. Members are destroyed in
  // reverse order: engine, line, printer.
  std::unique_ptr<CompactPrinter> printer_;
  std::unique_ptr<sim::CompactSerialLine> line_;
  std::unique_ptr<CLumo58Mon> engine_;
};

TEST_F(EngineSerialTest, OffsetsFrameCarriesBothBytes) {
  StartPrinter();
  Lock();  // sets both offset bytes to 0
  // The value is halved and capped at 127, and bit 0x80 marks values from 0 up: 254 gives 0x80 |
  // 127 = 0xFF and so does 1000, -10 gives 5, -300 is capped to 0x7F. A written 0 is therefore
  // 0x80, unlike the 0x00 left by start-up.
  struct Case { LONG value; BYTE byte; } cases[] = {{254, 0xFF}, {1000, 0xFF}, {-10, 0x05}, {0, 0x80}, {-300, 0x7F}};
  for (const Case& c : cases) {
    printer_->ClearFrames();
    WORD r = 1;
    EXPECT_EQ(Exchange(*engine_, WriteLong(0x02AE, DWORD(c.value)), &r), Ack(0x02AE)) << c.value;
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Frames(), (std::vector<Bytes>{{0x01, 0x30, 0x2D, c.byte, 0x00, 0x17}})) << c.value;
  }
  printer_->ClearFrames();
  WORD r = 1;
  Exchange(*engine_, WriteLong(0x022A, 20), &r);
  // The second byte is 0x80 | 20 / 2 = 0x8A. The first still holds the 0x7F of the last case,
  // -300: a write of one offset sends both, the other as it last stood.
  EXPECT_EQ(Frames(), (std::vector<Bytes>{{0x01, 0x30, 0x2D, 0x7F, 0x8A, 0x17}}));
}

TEST_F(EngineSerialTest, LineCountSendsOnlyAPendingValue) {
  StartPrinter();
  Lock();
  WORD r = 1;
  // Nothing is pending yet, so the write is acknowledged without a frame.
  EXPECT_EQ(Exchange(*engine_, WriteLong(0x02C6, 60), &r), Ack(0x02C6));
  EXPECT_TRUE(Frames().empty());
  // This value is only kept; the next write of 0x02C6 takes it to the printer in a 0x29 frame.
  EXPECT_EQ(Exchange(*engine_, WriteLong(0x022D, 7), &r), Ack(0x022D));
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(Exchange(*engine_, WriteLong(0x02C6, 60), &r), Ack(0x02C6));
  EXPECT_EQ(Frames(), (std::vector<Bytes>{{0x01, 0x30, 0x29, 0x03, 0x17}}));
  // The value went out once.
  printer_->ClearFrames();
  Exchange(*engine_, WriteLong(0x02C6, 60), &r);
  EXPECT_TRUE(Frames().empty());
}

// Builds a write of one pixel block, 8 dots wide, so that uncoded data has one byte a line. The
// start line counts from 0; compression 0 is plain data, 1 the run-length code. The length goes in
// as a WORD, so data must stay below 65536 bytes.
TelPtr PixelBlock(DWORD startLine, const Bytes& data, WORD compression = 0) {
  return SlimTest::Request(kWrite, [&](CTavoTel& t) {
    t.PutVComBegin(0x6618);
    t.PutLCom(0x621C, 0);
    t.PutLCom(0x6210, 8);
    t.PutWCom(0x610D, 0);
    t.PutLCom(0x621B, startLine);
    t.PutWCom(0x6110, compression);
    t.PutTCom(0x6700, data.data(), WORD(data.size()));
    t.PutVComEnd();
  });
}

TEST_F(EngineSerialTest, PixelBlockPrintAndCopy) {
  CompactOptions options;
  options.outFolder = root_.path() + "/labels";
  ASSERT_EQ(platform::create_directories(options.outFolder), 0u);
  StartPrinter(options);
  const DWORD handle = Lock();
  WORD r = 1;
  Exchange(*engine_, WriteLong(0x02C6, 1), &r);  // 8 lines
  EXPECT_EQ(Exchange(*engine_, PixelBlock(0, {0xAA, 0xBB, 0xCC}), &r), Ack(0x6618));
  // The check byte is the exclusive or of the bytes before it: 0x01 ^ 0x30 = 0x31, and the three
  // 0x08 bytes leave one 0x08, which makes 0x39.
  const BYTE setUpCheck = 0x01 ^ 0x30 ^ 0x08 ^ 0x08 ^ 0x08;
  const BYTE dataCheck = 0x01 ^ 0x30 ^ 0x00 ^ 0x06 ^ 0x00 ^ 0x01 ^ 0xAA ^ 0xBB ^ 0xCC;
  // The first block opens the page: clear, busy check, rate switch, set-up, then data. In the last
  // two frames the word after 01 30 counts the bytes behind it, check included: 00 06 covers the
  // line number (2), the data (3) and the check (1). Data lines are numbered from 1 on the wire;
  // the set-up has 0 in that place.
  EXPECT_EQ(Frames(), (std::vector<Bytes>{
                          {0x01, 0x30, 0x26, 0x00, 0x08, 0x17},
                          {0x01, 0x30, 0x17},  // the busy check after clearing
                          {0x01, 0x30, 0x2C, 0x31, 0x17},
                          {0x01, 0x30, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, setUpCheck},
                          {0x01, 0x30, 0x00, 0x06, 0x00, 0x01, 0xAA, 0xBB, 0xCC, dataCheck},
                      }));
  printer_->ClearFrames();
  EXPECT_EQ(Exchange(*engine_, PixelBlock(3, {0x0F}), &r), Ack(0x6618));
  EXPECT_EQ(Frames(), (std::vector<Bytes>{{0x01, 0x30, 0x00, 0x04, 0x00, 0x04, 0x0F, BYTE(0x01 ^ 0x30 ^ 0x04 ^ 0x04 ^ 0x0F)}}));

  printer_->ClearFrames();
  EXPECT_EQ(Exchange(*engine_, WriteLong(0xA206, handle), &r), Ack(0xA206));
  // A frame with count 0 and check 0x01 ^ 0x30 = 0x31 closes the image before the print command
  // 0x52. The busy poll and the state query follow.
  EXPECT_EQ(Frames(), (std::vector<Bytes>{{0x01, 0x30, 0x00, 0x00, 0x31},
                                          {0x01, 0x30, 0x52, 0x17},
                                          {0x01, 0x30, 0x17},
                                          {0x01, 0x30, 0x4B, 0x17}}));
  printer_->ClearFrames();
  EXPECT_EQ(Exchange(*engine_, WriteLong(0xA206, handle), &r), Ack(0xA206));
  // With no new block since the last print the image is already closed, so the closing frame is
  // left out and the same label is printed as a copy.
  EXPECT_EQ(Frames(), (std::vector<Bytes>{{0x01, 0x30, 0x52, 0x17}, {0x01, 0x30, 0x17}, {0x01, 0x30, 0x4B, 0x17}}));

  const auto printed = printer_->Printed();
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_EQ(printed[0].width, 8u);
  ASSERT_EQ(printed[0].height, 8u);
  EXPECT_EQ(printed[0].rows[0], Bytes{0xAA});
  EXPECT_EQ(printed[0].rows[2], Bytes{0xCC});
  EXPECT_EQ(printed[0].rows[3], Bytes{0x0F});
  const auto png = sim::ReadLabelPng(options.outFolder + "/label-000001.png");
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->rows, printed[0].rows);
}

struct Block {
  DWORD startLine;
  Bytes data;
};

// Pages of 8 lines of 8 dots (one byte a line). The first block of each page,
// whatever its start line, clears the pixel memory and sets it up once; every
// block lands at its own line. The pages are printed one after another, so a
// line a page leaves out shows blank only when the page before it was cleared
// away.
TEST_F(EngineSerialTest, EachPagePrintsWhateverTheOrderOfItsBlocks) {
  StartPrinter();
  const DWORD handle = Lock();
  WORD r = 1;
  Exchange(*engine_, WriteLong(0x02C6, 1), &r);  // 8 lines
  const Bytes full = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  struct Case {
    const char* name;
    WORD compression;
    std::vector<Block> blocks;
    std::vector<BYTE> lines;
  } cases[] = {
      {"one block", 0, {{0, full}}, full},
      {"several blocks, top first", 0, {{0, {0x11, 0x22}}, {2, {0x33, 0x44, 0x55}}, {5, {0x66, 0x77, 0x88}}}, full},
      {"several blocks, bottom first", 0, {{5, {0x66, 0x77, 0x88}}, {2, {0x33, 0x44, 0x55}}, {0, {0x11, 0x22}}}, full},
      {"rows bottom first", 0, {{7, {0x88}}, {6, {0x77}}, {5, {0x66}}, {4, {0x55}}, {3, {0x44}}, {2, {0x33}},
                                {1, {0x22}}, {0, {0x11}}}, full},
      {"blank top lines left out", 0, {{3, {0x44}}, {4, {0x55}}}, {0, 0, 0, 0x44, 0x55, 0, 0, 0}},
      {"one block not at the top", 0, {{6, {0x77, 0x88}}}, {0, 0, 0, 0, 0, 0, 0x77, 0x88}},
      // The run-length code (prefix set 0): a literal 0x55, 2 skipped lines and a
      // 0xFF run from line 4 on; a skipped line and a literal 0x22 from line 0 on.
      {"coded blocks, bottom first", 1, {{4, {0xC1, 0x55, 0x02, 0x81}}, {0, {0x01, 0xC1, 0x22}}},
       {0, 0x22, 0, 0, 0x55, 0, 0, 0xFF}},
  };
  // Printed() keeps the labels of the earlier cases, so each pass must find exactly one more.
  size_t page = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    printer_->ClearFrames();
    for (const Block& b : c.blocks) {
      EXPECT_EQ(Exchange(*engine_, PixelBlock(b.startLine, b.data, c.compression), &r), Ack(0x6618));
    }
    const auto frames = Frames();
    // Counts frames by the byte after 01 30. The size test keeps shorter frames from being read
    // past their end. Set-up and data frames have the high byte of their count there, 0 for blocks
    // this small, so they are not taken for a command.
    const auto sent = [&](BYTE command) {
      return std::count_if(frames.begin(), frames.end(), [&](const Bytes& f) { return f.size() > 2 && f[2] == command; });
    };
    EXPECT_EQ(sent(0x26), 1) << "one clear";
    EXPECT_EQ(sent(0x2C), 1) << "one switch of the rate";
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], (Bytes{0x01, 0x30, 0x26, 0x00, 0x08, 0x17})) << "the clear comes first";
    // The print ends the page, so the first block of the next case has to clear and set up again.
    EXPECT_EQ(Exchange(*engine_, WriteLong(0xA206, handle), &r), Ack(0xA206));
    const auto printed = printer_->Printed();
    ASSERT_EQ(printed.size(), ++page);
    std::vector<BYTE> lines;
    for (const Bytes& row : printed.back().rows) lines.push_back(row.empty() ? 0 : row[0]);
    EXPECT_EQ(lines, c.lines);
  }
}

// A page written again after a page clear (0xA207), or with another set-up (the
// same page sent uncoded after its coded form failed), starts a new image.
TEST_F(EngineSerialTest, PageClearOrAnotherSetUpStartsTheImageAgain) {
  StartPrinter();
  const DWORD handle = Lock();
  WORD r = 1;
  Exchange(*engine_, WriteLong(0x02C6, 1), &r);
  const Bytes ones(8, 0xFF);
  EXPECT_EQ(Exchange(*engine_, PixelBlock(0, ones), &r), Ack(0x6618));
  EXPECT_EQ(Exchange(*engine_, WriteLong(0xA207, handle), &r), Ack(0xA207));
  EXPECT_EQ(Exchange(*engine_, PixelBlock(3, {0x44}), &r), Ack(0x6618));
  EXPECT_EQ(Exchange(*engine_, PixelBlock(0, {0xC1, 0x11}, 1), &r), Ack(0x6618));  // coded
  EXPECT_EQ(Exchange(*engine_, PixelBlock(1, {0xC1, 0x22}, 1), &r), Ack(0x6618));
  EXPECT_EQ(Exchange(*engine_, PixelBlock(5, {0x66}), &r), Ack(0x6618));
  const auto frames = Frames();
  // One clear for each image begun: the first block, the block after 0xA207, the change to coded
  // data and the change back. The second coded block keeps the set-up and adds none.
  EXPECT_EQ(std::count(frames.begin(), frames.end(), Bytes{0x01, 0x30, 0x26, 0x00, 0x08, 0x17}), 4);
  EXPECT_EQ(Exchange(*engine_, WriteLong(0xA206, handle), &r), Ack(0xA206));
  const auto printed = printer_->Printed();
  ASSERT_EQ(printed.size(), 1u);
  // Only the last image is printed. A 0xFF, 0x44, 0x11 or 0x22 here would have come from an
  // earlier one.
  EXPECT_EQ(printed[0].rows, (std::vector<Bytes>{{0}, {0}, {0}, {0}, {0}, {0x66}, {0}, {0}}));
}

TEST_F(EngineSerialTest, RequestsOfTwoThreadsDoNotInterleave) {
  StartPrinter();
  Lock();
  auto client = [&](DWORD value) {
    for (int i = 0; i < 15; ++i) {
      WORD r = 1;
      EXPECT_EQ(Exchange(*engine_, WriteLong(0x02AE, value), &r), Ack(0x02AE));
    }
  };
  std::thread a(client, 254), b(client, DWORD(-254));
  a.join();
  b.join();
  const auto frames = Frames();
  EXPECT_EQ(frames.size(), 30u);
  // Which thread's frame comes first is open, so the count and the form are checked, not the
  // order: 254 gives 0xFF, -254 gives 0x7F. Bytes of two requests mixed together would match
  // neither.
  for (const Bytes& f : frames) {
    EXPECT_TRUE(f == (Bytes{0x01, 0x30, 0x2D, 0xFF, 0x00, 0x17}) || f == (Bytes{0x01, 0x30, 0x2D, 0x7F, 0x00, 0x17}));
  }
}

TEST_F(EngineSerialTest, PixelDataThatDoesNotFitIsRefusedUnsent) {
  StartPrinter();
  Lock();
  WORD r = 1;
  const Bytes tooLong(LUMO58_MAX_PIXEL_DATA + 1, 0x55);
  const Bytes reply = Exchange(*engine_, PixelBlock(0, tooLong), &r);
  // A refused write is not a failed exchange: the result is 0 and the reason, 156, travels in the
  // reply's error list.
  EXPECT_EQ(r, 0);
  ASSERT_GE(reply.size(), 8u);
  EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 8), (Bytes{0x46, 0x00, 0x00, 0x12, 0x41, 0x01, 0x00, 156}));
  EXPECT_TRUE(Frames().empty());
  // The largest block that fits goes out whole.
  const Bytes largest(LUMO58_MAX_PIXEL_DATA, 0x55);
  EXPECT_EQ(Exchange(*engine_, PixelBlock(0, largest), &r), Ack(0x6618));
  ASSERT_FALSE(Frames().empty());
  // A data frame adds 7 bytes to its data: 2 lead bytes, 2 of count, 2 of line number and the
  // check. The largest block therefore fills the frame buffer exactly.
  EXPECT_EQ(Frames().back().size(), LUMO58_FRAME_BUFFER);
}

TEST_F(EngineSerialTest, PrintResultFollowsTheStatus) {
  StartPrinter();
  const DWORD handle = Lock();
  printer_->SetStatus({0x01});
  WORD r = 1;
  // Status bit 0x01 turns the print's acknowledgement into error 157, while the exchange itself
  // still ends with 0.
  EXPECT_EQ(Exchange(*engine_, WriteLong(0xA206, handle), &r), ErrorList(157, 0xA206, 1));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Exchange(*engine_, WriteLong(0xA206, handle + 1), &r), ErrorList(155, 0xA206, 1));
  EXPECT_EQ(Exchange(*engine_, WriteLong(0xA205, handle), &r), Ack(0xA205));
  // A wrong handle gives 155 here as for the print above, but the last value of the list is 155
  // instead of 1.
  EXPECT_EQ(Exchange(*engine_, WriteLong(0xA207, handle + 4), &r), ErrorList(155, 0xA207, 155));
}

TEST_F(EngineSerialTest, BusyPrinterIsWaitedForOnlyUntilTheTimeOut) {
  StartPrinter();
  const DWORD handle = Lock();
  // Far more busy answers than fit into the time-out, so that only the time-out can end the wait.
  printer_->SetBusyPolls(1'000'000);
  WORD r = 1;
  {
    // The pauses between the polls pass on this clock; the request's time-out is
    // kept on it too, so the wait ends once 300 ms of pauses have passed. The
    // print's result is then the printer's state, which is fine here.
    testkit::TestClock clock;
    const std::uint64_t begun = clock.tick_ms();
    EXPECT_EQ(Exchange(*engine_, WriteLong(0xA206, handle), &r, 300), Ack(0xA206));
    EXPECT_EQ(r, 0);
    EXPECT_GE(clock.tick_ms() - begun, 300u);
    // The 20 ms on top allow for a last pause that runs past the time-out.
    EXPECT_LT(clock.tick_ms() - begun, 320u) << "polled on past the time-out";
  }
  // The engine gave up polling and asked for the state.
  const auto frames = Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.back(), (Bytes{0x01, 0x30, 0x4B, 0x17}));
  // A few busy answers are sat out.
  printer_->SetBusyPolls(3);
  printer_->ClearFrames();
  EXPECT_EQ(Exchange(*engine_, WriteLong(0xA206, handle), &r), Ack(0xA206));
  const auto after = Frames();
  // Three busy answers and the free one that ends the wait make four polls.
  EXPECT_EQ(std::count(after.begin(), after.end(), Bytes{0x01, 0x30, 0x17}), 4);
}

TEST_F(EngineSerialTest, ReadsAnswerTheirValues) {
  StartPrinter();
  WORD r = 1;
  // A reply repeats the code and then gives the value, high byte first: a word for 0x017F (0x0064
  // = 100) and a long for 0x02C6.
  struct Case { WORD code; Bytes reply; } cases[] = {
      {0x017F, {0x01, 0x7F, 0x00, 0x64}},
      {0x019B, {0x01, 0x9B, 0x00, 0x00}},
      {0x02C6, {0x02, 0xC6, 0x00, 0x00, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exchange(*engine_, ReadRequest(c.code), &r), c.reply) << std::hex << c.code;
    EXPECT_EQ(r, 0);
  }
  // The length word 0x0D counts the 13 characters and leaves out the closing zero.
  const Bytes version = {0x97, 0x0C, 0x00, 0x0D, '8', '.', '0', '0', ' ', ' ', 'l', 'u', 'm', 'o', '5', '8', ' ', 0x00};
  EXPECT_EQ(Exchange(*engine_, ReadRequest(0x970C), &r), version);
  EXPECT_EQ(r, 0);
  printer_->SetSilent(true);
  // The same text comes back from a silent printer, so this read does not depend on a fresh
  // answer.
  EXPECT_EQ(Exchange(*engine_, ReadRequest(0x970C), &r, 200), version);
  EXPECT_EQ(r, 0);
}

TEST_F(EngineSerialTest, StateReadReportsTheStatusBits) {
  StartPrinter();
  // Bit 0x01 takes precedence over 0x04: status 0x05 has both and reads as state 2, not 3.
  struct Case { BYTE status; BYTE state; } cases[] = {{0x01, 2}, {0x04, 3}, {0x40, 0}, {0x05, 2}};
  for (const Case& c : cases) {
    printer_->SetStatus({c.status});
    WORD r = 1;
    EXPECT_EQ(Exchange(*engine_, ReadRequest(0x3203), &r), (Bytes{0x32, 0x03, 0x00, 0x01, 0x00, c.state}));
    EXPECT_EQ(r, 0);
  }
}

TEST_F(EngineSerialTest, UnknownCodesAndAccessTypes) {
  StartPrinter();
  WORD r = 1;
  // An unknown code is reported differently by direction: a write ends with 0 and files an error
  // list, a read ends with 158 itself.
  EXPECT_EQ(Exchange(*engine_, WriteWord(0x01FF, 1), &r), ErrorList(158, 0x01FF, 158));
  EXPECT_EQ(r, 0);
  // A failed read files nothing.
  EXPECT_TRUE(Exchange(*engine_, ReadRequest(0x01FF), &r).empty());
  EXPECT_EQ(r, 158);
  EXPECT_EQ(engine_->PendingReplies(), 0u);
  EXPECT_EQ(Exchange(*engine_, WriteLong(0x3203, 0), &r), Ack(0x3203));
  // An access type the engine does not handle fails with 0xFFFF, although the code 0x017F can be
  // read.
  EXPECT_TRUE(Exchange(*engine_, ReadRequest(0x017F, 2), &r).empty());
  EXPECT_EQ(r, 0xFFFF);
  // Nothing reached the printer.
  EXPECT_TRUE(Frames().empty());
  CTavoTel* reply = nullptr;
  bool more = true;
  // No reply is filed under 77, so receiving and aborting both answer 155.
  EXPECT_EQ(engine_->ReceiveResponse(77, &reply, &more), 155);
  EXPECT_EQ(engine_->Abort(77), 155);
}

TEST_F(EngineSerialTest, SequenceHandlesItsOperandsInOrder) {
  StartPrinter();
  Lock();
  WORD r = 1;
  auto sequence = Request(kWrite, [](CTavoTel& t) {
    t.PutVComBegin(0x4601);
    t.PutWCom(0x016C, 5);
    t.PutLCom(0x02AE, 0);
    t.PutWCom(0x01A2, 0);
    t.PutWCom(0x01A2, 1);
    t.PutVComEnd();
  });
  EXPECT_EQ(Exchange(*engine_, std::move(sequence), &r), Ack(0x4601));
  // The whole sequence gets one acknowledgement, under 0x4601. Its frames follow the order of the
  // operands: the offset, then 0x28 for the value 0 and 0x27 for the value 1. The operand 0x016C
  // sends nothing.
  EXPECT_EQ(Frames(), (std::vector<Bytes>{{0x01, 0x30, 0x2D, 0x80, 0x00, 0x17},
                                          {0x01, 0x30, 0x28, 0x17},
                                          {0x01, 0x30, 0x27, 0x17}}));
  auto bad = Request(kWrite, [](CTavoTel& t) {
    t.PutVComBegin(0x4601);
    t.PutWCom(0x0123, 5);
    t.PutVComEnd();
  });
  const Bytes reply = Exchange(*engine_, std::move(bad), &r);
  // The length 0x12 counts the 18 bytes after it. The list names the sequence (46 01) and, further
  // on, the operand that failed (01 23), both with error 158.
  EXPECT_EQ(reply, (Bytes{0x46, 0x00, 0x00, 0x12, 0x41, 0x01, 0x00, 158, 0x41, 0x02, 0x46, 0x01, 0x41, 0x03,
                          0x00, 158, 0x41, 0x05, 0x01, 0x23, 0x40, 0x02}));
}

TEST_F(EngineSerialTest, IndustrialPrinterStartsWithoutReset) {
  StartPrinter();
  Lock();
  // Lock() cleared the frames; start again to see them.
  engine_->Exit();
  engine_ = std::make_unique<CLumo58Mon>(Lumo58DeviceInfo{"P1", 1, 1, {}});
  ASSERT_EQ(engine_->Init(), 0);
  printer_->ClearFrames();
  WORD r = 1;
  Exchange(*engine_, ReadRequest(0xA204), &r);
  EXPECT_EQ(r, 0);
  // A printer already in industrial mode gets just the poll and the state query; a reset would
  // show as 1B 40.
  EXPECT_EQ(Frames(), (std::vector<Bytes>{{0x01, 0x30, 0x17}, {0x01, 0x30, 0x4B, 0x17}}));
}

TEST_F(EngineSerialTest, EpsonPrinterIsSwitchedToIndustrialMode) {
  CompactOptions options;
  options.mode = CompactMode::kEpson;
  // Differs from the 115200 expected below, so that the change of rate can be seen.
  options.industrialRate = 9600;
  StartPrinter(options);
  WORD r = 1;
  Exchange(*engine_, ReadRequest(0xA204), &r, 1000);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(printer_->Mode(), CompactMode::kIndustrial);
  EXPECT_EQ(printer_->IndustrialRate(), 115200u);
  const std::vector<Bytes> expected = {
      {0x1B, 0x40},                              // mode detection's reset at the Epson set
      {0x1B, 0x40}, {0x1B, 0x40}, {0x1B, 0x69, 0x04},  // the switch to 115200
      {0x01, 0x30, 0x17}, {0x01, 0x30, 0x4B, 0x17}};
  EXPECT_EQ(Frames(), expected);
  // Start-up runs once.
  printer_->ClearFrames();
  Exchange(*engine_, ReadRequest(0xA204), &r);
  EXPECT_TRUE(Frames().empty());
}

TEST_F(EngineSerialTest, StartUpIsNotRepeatedAfterFailure) {
  CompactOptions options;
  options.silent = true;
  StartPrinter(options);
  WORD r = 0;
  // Here the result starts at 0, so that the check for a failure cannot pass on a value left
  // unset.
  Exchange(*engine_, ReadRequest(0x3203), &r, 300);
  EXPECT_NE(r, 0);
  EXPECT_EQ(engine_->PendingReplies(), 0u);
  // The failed start-up's frame reaches the printer before its frames are
  // forgotten (on a loaded machine the line may carry it after the time-out).
  ASSERT_TRUE(testkit::WaitUntil([&] { return !Frames().empty(); }));
  printer_->SetSilent(false);
  printer_->ClearFrames();
  Exchange(*engine_, ReadRequest(0x3203), &r);
  EXPECT_EQ(r, 0);
  // Just the read's own state query: a repeated start-up would have put the poll 01 30 17 and
  // another query before it.
  EXPECT_EQ(Frames(), (std::vector<Bytes>{{0x01, 0x30, 0x4B, 0x17}}));
}

}  // namespace
