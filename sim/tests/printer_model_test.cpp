// The simulated printer at the telegram level: the commands a print job sends,
// the pixel memory they fill, the printed labels and the faults it shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "pixel_encoder.h"
#include "platform/test_root.h"
#include "printer_test_support.h"
#include "sim/label_png.h"
#include "sim/printer_model.h"

namespace {

using sim::Bytes;
using sim_test::Answer;
using sim_test::Hex;
using sim_test::ListBody;
using sim_test::PixelBlock;
using sim_test::ReadRequest;
using sim_test::WriteRequest;

// Drives a PrinterModel by telegrams given to its DeviceCore, then checks the replies and the
// pixel memory, labels and record they leave. A job locks the printer with A204, whose reply holds
// a handle, sends 6618 pixel blocks under that handle and prints with A206; A205 unlocks. Script
// lines applied to the core set faults and limits between requests. This constant is the first
// handle under default options, so every fresh printer gives it again.
constexpr std::uint32_t kHandle = 0x1001;

// The positive acknowledgement of `code` from device 5 to the server.
std::string AckOf(const char* code) { return Hex(std::string("9077 0500 4100 ") + code); }

// Returns 0 when there is no single well-formed reply. The printer's own refusal also carries
// handle 0, so callers need to tell only success from failure.
std::uint32_t Reserve(sim::DeviceCore& core) {
  const auto replies = core.HandleRequest(ReadRequest(0xA204));
  const auto data = replies.size() == 1 ? sim::CommandData(replies[0]) : std::nullopt;
  if (!data || data->size() != 4) return 0;
  return static_cast<std::uint32_t>((*data)[0] << 24 | (*data)[1] << 16 | (*data)[2] << 8 | (*data)[3]);
}

TEST(PrinterModelTest, TheExamplePixelBlockIsDecodedIntoItsPixels) {
  sim::DeviceCore core;
  sim::PrinterOptions options;
  // Makes the printer give out the handle that is written into the example telegram below.
  options.firstLockHandle = 0x1234;
  sim::PrinterModel printer(core, options);
  EXPECT_EQ(Answer(core, ReadRequest(0xA204)), Hex("906C 0500 A204 00001234"));

  // Lock 0x1234, 408 pixels a row, resolution 80, row 0, compressed, bytes 83 03 12:
  // the literal of three announced by 03 has only one byte, so the block is refused.
  Bytes example = *sim::FromHex(Hex("D0 51 00 00 66 18 00 24 62 1C 00 00 12 34 62 10 00 00 01 98 61 0D 00 50 "
                                    "62 1B 00 00 00 00 61 10 00 01 67 00 00 03 83 03 12 00 40 02"));
  // The refusal is a list of 14 bytes: 4101, 4102 and 4103 take 4 bytes each and the closing 4002
  // takes 2. 4102 names the refused command. The addresses are 0 because the example carries 0 in
  // both places.
  EXPECT_EQ(Answer(core, example), Hex("9051 0000 4600 000E 4101 0001 4102 6618 4103 0000 4002"));
  EXPECT_EQ(printer.Memory().UsedRows(), 0u) << "nothing of a malformed block is written";

  // The same block uncompressed: the three bytes start row 0.
  example[33] = 0;
  // Byte 33 is the low byte of the 6110 word, which is 1 for compressed and 0 for plain pixels. No
  // byte moves, so the lengths in the telegram still hold.
  EXPECT_EQ(Answer(core, example), Hex("9077 0000 4100 6618"));
  const sim::PixelMemory memory = printer.Memory();
  std::vector<std::uint32_t> dots;
  for (std::uint32_t x = 0; x < memory.WidthPixels(); ++x)
    if (memory.Pixel(x, 0)) dots.push_back(x);
  // The highest bit is the leftmost dot: 83 sets 0, 6 and 7, 03 sets 14 and 15, and 12 sets 19 and
  // 22.
  EXPECT_EQ(dots, (std::vector<std::uint32_t>{0, 6, 7, 14, 15, 19, 22}));

  // The worked line of the code, compressed, written at row 5 of a 64-pixel page.
  EXPECT_EQ(Answer(core, PixelBlock(0x1234, 64, 80, 5, 1, {0x83, 0x03, 0x12, 0xFF, 0x34, 0x42})),
            Hex("9077 0500 4100 6618"));
  const Bytes row5 = printer.Memory().Row(5);
  // The block is 8 bytes wide but the memory row is wider; the ninth byte shows that the rest
  // stays blank.
  EXPECT_EQ(Bytes(row5.begin(), row5.begin() + 9), (Bytes{0x00, 0x00, 0x00, 0x12, 0xFF, 0x34, 0xFF, 0xFF, 0x00}));
}

// Lines of a page with random gaps (some longer than one skipped-lines code) and
// random runs, singles and literals.
std::vector<sim::PixelLine> RandomPage(std::mt19937& random, std::size_t lineBytes) {
  std::vector<sim::PixelLine> lines;
  std::uint32_t row = random() % 5;
  for (int n = 0; n < 150; ++n) {
    Bytes bytes;
    while (bytes.size() < lineBytes) {
      // One piece in four may reach 90 bytes, beyond the 63 a single code can count, so split runs
      // and literals occur. The others have 1 to 6 bytes, which gives singles too.
      const std::size_t length = 1 + random() % (random() % 4 == 0 ? 90 : 6);
      const int kind = static_cast<int>(random() % 4);
      for (std::size_t i = 0; i < length && bytes.size() < lineBytes; ++i) {
        // The other kinds draw from 1 to 254, so 00 and FF come only from the run kinds.
        std::uint8_t b = kind == 0 ? 0x00 : kind == 1 ? 0xFF : static_cast<std::uint8_t>(1 + random() % 254);
        bytes.push_back(b);
      }
    }
    lines.push_back({row, std::move(bytes)});
    // One gap in eight is 40 to 139 lines and may need several skip codes; the others are 0 to 2.
    const std::uint32_t gap = random() % 8 == 0 ? 40 + random() % 100 : random() % 3;
    // Adding at least 1 keeps the rows rising, as the encoder requires.
    row += 1 + gap;
  }
  return lines;
}

TEST(PrinterModelTest, ARandomCompressedPageIsDecodedExactlyWithEitherPrefixSet) {
  for (int prefixSet : {0, 1}) {
    SCOPED_TRACE(prefixSet);
    sim::DeviceCore core;
    sim::PrinterModel printer(core);
    std::string error;
    // The printer must read with the same prefix set that the encoder below writes.
    ASSERT_TRUE(core.ApplyScriptLine("prefix-set " + std::to_string(prefixSet), &error)) << error;
    ASSERT_EQ(Reserve(core), kHandle);
    // A fixed seed for each prefix set makes a failing page repeatable.
    std::mt19937 random(20261217u + static_cast<unsigned>(prefixSet));
    const auto lines = RandomPage(random, 80);
    const auto blocks = sim_test::PixelEncoder(prefixSet, 300).Encode(lines);
    // Ensures that the page really is split, so that the rows carried from block to block are
    // tested.
    ASSERT_GT(blocks.size(), 10u);
    for (const auto& block : blocks) {
      ASSERT_EQ(Answer(core, PixelBlock(kHandle, 640, 80, block.firstRow, 1, block.code)), AckOf("6618"))
          << "block at row " << block.firstRow;
    }
    const sim::PixelMemory memory = printer.Memory();
    ASSERT_EQ(memory.UsedRows(), lines.back().row + 1);
    std::size_t next = 0;
    for (std::uint32_t row = 0; row < memory.UsedRows(); ++row) {
      // `next` points at the first line not yet met. Rows that match no line were skipped by the
      // encoder and must be all zero.
      const bool written = next < lines.size() && lines[next].row == row;
      ASSERT_EQ(memory.Row(row), written ? lines[next].bytes : Bytes(80, 0)) << "row " << row;
      if (written) ++next;
    }
  }
}

TEST(PrinterModelTest, APrintedLabelIsAPngOfTheMemory) {
  platform::TestRoot root;
  const std::string folder = root.path() + "/labels";
  sim::DeviceCore core;
  sim::PrinterModel printer(core);
  std::string error;
  ASSERT_TRUE(printer.SetOutputFolder(folder, &error)) << error;
  ASSERT_EQ(Reserve(core), kHandle);
  Bytes line(80, 0);
  // These two bytes set the leftmost and the rightmost of the 640 dots, so a shifted or cut
  // picture would show.
  line[0] = 0x80;
  line[79] = 0x01;
  // Row 39 is the last one on a label of 40 rows, which tests its lower edge.
  for (std::uint32_t row : {0u, 3u, 39u}) {
    ASSERT_EQ(Answer(core, PixelBlock(kHandle, 640, 80, row, 0, line)), AckOf("6618"));
  }
  ASSERT_EQ(Answer(core, WriteRequest(0x02C6, 5)), AckOf("02C6"));  // 5 mm: 40 rows at 8 dots a mm
  ASSERT_EQ(Answer(core, WriteRequest(0xA206, kHandle)), AckOf("A206"));

  ASSERT_EQ(printer.LabelFiles(), (std::vector<std::string>{folder + "/label-000001.png"}));
  const auto picture = sim::ReadLabelPng(folder + "/label-000001.png");
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 640u);
  ASSERT_EQ(picture->height, 40u);
  const sim::PixelMemory memory = printer.Memory();
  for (std::uint32_t row = 0; row < 40; ++row) EXPECT_EQ(picture->rows[row], memory.Row(row)) << "row " << row;
  EXPECT_TRUE(picture->rows[39][79] & 0x01);

  // The record holds every request, also in the folder.
  const auto record = printer.Record();
  // One lock, three pixel blocks, the length and the print make six.
  ASSERT_EQ(record.size(), 6u);
  EXPECT_EQ(record[0], "A204 XL04 lock -> handle 0x00001001");
  EXPECT_EQ(record[5], "A206 XL06 print label handle 0x00001001 -> label 1 (640x40) label-000001.png");
  std::ifstream file(folder + "/commands.txt");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string expected;
  for (const auto& l : record) expected += l + "\n";
  EXPECT_EQ(text, expected);

  // A printer started again on the folder goes on with the numbering.
  sim::DeviceCore again;
  sim::PrinterModel second(again);
  ASSERT_TRUE(second.SetOutputFolder(folder, &error)) << error;
  ASSERT_EQ(Reserve(again), kHandle);
  ASSERT_EQ(Answer(again, WriteRequest(0xA206, kHandle)), AckOf("A206"));
  // The second printer lists only the label it made itself, although the first one's file is in
  // the folder.
  EXPECT_EQ(second.LabelFiles(), (std::vector<std::string>{folder + "/label-000002.png"}));
}

TEST(PrinterModelTest, TheLockGuardsEveryCommandThatNeedsIt) {
  sim::DeviceCore core;
  sim::PrinterModel printer(core);
  const std::string noHandle = "9051 0500 4600 000E 4101 00A1 4102 %s 4103 0000 4002";
  const auto nakOf = [&](const char* code) {
    std::string text = noHandle;
    // Puts the refused command into the template; the rest of the refusal is the same for each of
    // them.
    text.replace(text.find("%s"), 2, code);
    return Hex(text);
  };
  EXPECT_EQ(Answer(core, WriteRequest(0xA206, kHandle)), nakOf("A206")) << "not locked";
  ASSERT_EQ(Reserve(core), kHandle);
  // The second lock is refused with handle 0 and leaves the first in force, as the block sent next
  // shows.
  EXPECT_EQ(Reserve(core), 0u) << "locked already";
  ASSERT_EQ(Answer(core, PixelBlock(kHandle, 640, 80, 2, 0, Bytes(80, 0xFF))), AckOf("6618"));
  EXPECT_EQ(Answer(core, PixelBlock(0x9999, 640, 80, 2, 0, Bytes(80, 0xFF))), nakOf("6618"));
  EXPECT_EQ(Answer(core, WriteRequest(0xA207, 0x9999)), nakOf("A207"));
  // The block at row 2 makes three used rows. Neither the block nor the A207 with a wrong handle
  // has changed them.
  EXPECT_EQ(printer.Memory().UsedRows(), 3u);
  EXPECT_EQ(Answer(core, WriteRequest(0xA207, kHandle)), AckOf("A207"));
  // With the right handle A207 empties the pixel memory but keeps the lock, which A205 then gives
  // up.
  EXPECT_EQ(printer.Memory().UsedRows(), 0u);
  EXPECT_EQ(Answer(core, WriteRequest(0xA205, kHandle)), AckOf("A205"));
  EXPECT_EQ(printer.LockHandle(), 0u);
  EXPECT_EQ(Answer(core, WriteRequest(0xA205, kHandle)), nakOf("A205"));
  // Handles count up, so one from an earlier lock does not fit the next.
  EXPECT_EQ(Reserve(core), kHandle + 1);
}

TEST(PrinterModelTest, CutDataIsReportedWithTheDebugCodes) {
  sim::DeviceCore core;
  sim::PrinterModel printer(core);
  std::string error;
  ASSERT_TRUE(core.ApplyScriptLine("memory-rows 10", &error)) << error;
  ASSERT_EQ(Reserve(core), kHandle);
  // Ten rows are numbered 0 to 9, so row 10 is the first outside. 4103 then carries 4A81.
  EXPECT_EQ(Answer(core, PixelBlock(kHandle, 640, 80, 10, 0, Bytes(80, 0xFF))),
            Hex("9051 0500 4600 000E 4101 0001 4102 6618 4103 4A81 4002"));
  Bytes wide(81, 0);
  wide[80] = 0x80;  // pixel 640 of a 640-pixel head
  // The row is one byte wider than the head and has a dot there. Dots cut at the side give 4A7D,
  // unlike rows cut at the end.
  EXPECT_EQ(Answer(core, PixelBlock(kHandle, 648, 80, 0, 0, wide)),
            Hex("9051 0500 4600 000E 4101 0001 4102 6618 4103 4A7D 4002"));
  EXPECT_EQ(printer.Memory().Row(0).size(), 80u);
}

TEST(PrinterModelTest, FaultsAnswerTheTelegramsAskedFor) {
  const Bytes version = sim::TelegramBuilder(0x970C, 0, 5).Block(" ").Build();
  const Bytes printLabel = WriteRequest(0xA206, kHandle);
  const Bytes block = PixelBlock(kHandle, 640, 80, 0, 0, Bytes(80, 0x0F));
  struct Case {
    const char* line;
    Bytes request;
    std::string answer;  // to the first request after the line
    std::string after;   // to the same request once more
    // False only for the fault that refuses the lock: locking beforehand would succeed and leave
    // nothing to refuse.
    bool reserveFirst = true;
  } cases[] = {
      {"fault timeout XL06", printLabel, "", AckOf("A206")},
      {"fault timeout any 2", ReadRequest(0x3203), "", ""},
      {"fault nak XL06 157", printLabel, Hex("9051 0500 4600 000E 4101 009D 4102 A206 4103 0000 4002"), AckOf("A206")},
      {"fault nak XL06 161 0x4A81", printLabel, Hex("9051 0500 4600 000E 4101 00A1 4102 A206 4103 4A81 4002"),
       AckOf("A206")},
      {"fault nak A206 318 always", printLabel, Hex("9051 0500 4600 000E 4101 013E 4102 A206 4103 0000 4002"),
       Hex("9051 0500 4600 000E 4101 013E 4102 A206 4103 0000 4002")},
      {"fault nak EV18 0 0x4A7D", block, Hex("9051 0500 4600 000E 4101 0000 4102 6618 4103 4A7D 4002"), AckOf("6618")},
      {"fault nak ev18 0 0x4a81", block, Hex("9051 0500 4600 000E 4101 0000 4102 6618 4103 4A81 4002"), AckOf("6618")},
      {"fault refuse-reserve", ReadRequest(0xA204), Hex("906C 0500 A204 00000000"), Hex("906C 0500 A204 00001001"),
       false},
      {"fault pending 1", ReadRequest(0x3203), Hex("906C 0500 3203 0000000B"), Hex("906C 0500 3203 00000000")},
      {"fault old-version", version, Hex("9054 0500 970C 0004 372E3339"), Hex("9054 0500 970C 0004 372E3339")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    sim::DeviceCore core;
    sim::PrinterModel printer(core);
    if (c.reserveFirst) {
      // Done before the script line, so that a fault for any command is not used up by the lock.
      ASSERT_EQ(Reserve(core), kHandle);
    }
    std::string error;
    ASSERT_TRUE(core.ApplyScriptLine(c.line, &error)) << error;
    EXPECT_EQ(Answer(core, c.request), c.answer);
    // The repeat tells a fault that is spent after one request from one that lasts, such as those
    // with `always` or a count of 2.
    EXPECT_EQ(Answer(core, c.request), c.after);
  }
  // Without faults the version is a current one; "fault clear" ends them all.
  sim::DeviceCore core;
  sim::PrinterModel printer(core);
  // The text is 8.60, whereas the old-version fault above answers 7.39.
  EXPECT_EQ(Answer(core, version), Hex("9054 0500 970C 0004 382E3630"));
  std::string error;
  ASSERT_TRUE(core.ApplyScriptLine("fault timeout always", &error));
  ASSERT_TRUE(core.ApplyScriptLine("fault pending 3", &error));
  ASSERT_TRUE(core.ApplyScriptLine("fault clear", &error));
  // One reply proves both faults gone: the timeout would have left it empty and the pending count
  // would have made it nonzero.
  EXPECT_EQ(Answer(core, ReadRequest(0x3203)), Hex("906C 0500 3203 00000000"));
}

TEST(PrinterModelTest, BadScriptLinesAreRefusedWithTheirLine) {
  sim::DeviceCore core;
  sim::PrinterModel printer(core);
  // The lines cover missing words, unknown names, values out of range such as 70000 for a 16-bit
  // code, and words left over at the end.
  for (const char* line : {"fault", "fault nak XL06", "fault nak QQ06 157", "fault nak XL06 70000",
                           "fault timeout XL06 0", "fault pending", "fault old-version now", "fault melt",
                           "printhead 55", "prefix-set 2", "memory-rows 0", "setting EV18 1", "status -1",
                           "fault nak XL06 157 0x4A81 2 extra"}) {
    // A new string for each line, so an earlier message cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(core.ApplyScriptLine(line, &error)) << line;
    EXPECT_NE(error.find(line), std::string::npos) << error;
  }
}

TEST(PrinterModelTest, SettingsAreKeptAndTheHeadSetsTheRowWidth) {
  sim::DeviceCore core;
  sim::PrinterModel printer(core);
  // Several settings travel in one 4601 list, which gets a single acknowledgement that names the
  // list.
  const Bytes block = ListBody().L(0x025F, 150).W(0x019B, 1).W(0x017F, 6).Write(0x4601);
  EXPECT_EQ(Answer(core, block), AckOf("4601"));
  EXPECT_EQ(Answer(core, ReadRequest(0x019B)), Hex("9077 0500 019B 0001"));
  // Head 6 is 168 mm wide: 168 x 8 = 1344 dots, or 0x540.
  EXPECT_EQ(Answer(core, ReadRequest(0x6210)), Hex("906C 0500 6210 00000540")) << "168 mm at 8 dots a mm";
  EXPECT_EQ(Answer(core, ReadRequest(0x017F)), Hex("9077 0500 017F 0006"));
  EXPECT_EQ(printer.Setting(0x025F), std::optional<std::uint32_t>(150));

  EXPECT_EQ(Answer(core, WriteRequest(0x017F, 55)), Hex("9051 0500 4600 000E 4101 0001 4102 017F 4103 0000 4002"));
  // Inside a list the refusal names the list, 4601, and not the setting that caused it.
  EXPECT_EQ(Answer(core, ListBody().W(0x017F, 55).Write(0x4601)),
            Hex("9051 0500 4600 000E 4101 0001 4102 4601 4103 0000 4002"));
  EXPECT_EQ(Answer(core, ReadRequest(0x6210)), Hex("906C 0500 6210 00000540")) << "a refused head changes nothing";
  EXPECT_EQ(Answer(core, WriteRequest(0x017F, 0)), AckOf("017F"));
  // 85 x 7.5 is 637.5 dots; rounded down to whole bytes that is 79 x 8 = 632, or 0x278.
  EXPECT_EQ(Answer(core, ReadRequest(0x6210)), Hex("906C 0500 6210 00000278")) << "85 mm at 7.5 dots a mm, whole bytes";
}

TEST(PrinterModelTest, TheLabellingMachineStoresLogosAndPrintsThemByTheLayout) {
  sim::DeviceCore core;
  sim::PrinterModel printer(core);
  EXPECT_EQ(Answer(core, WriteRequest(0x0128, 7)), AckOf("0128"));
  const Bytes logo = {'L', 'o', 'g', 'o'};
  // Logo 1: 16 pixels by 3 rows, uncompressed, in three pieces.
  EXPECT_EQ(Answer(core, ListBody()
                             .L(0x6212, 1).L(0x6210, 16).L(0x6211, 3).W(0x6110, 0).T(0x6701, logo)
                             .T(0x6700, {0xF0, 0x00})
                             .Write(0x6614)),
            AckOf("6614"));
  // Each piece brings one row, as 16 pixels are 2 bytes. 6614 opens the logo with its size, 6615
  // continues it and 6616 ends it, with 610E counting the later pieces from 1.
  EXPECT_EQ(Answer(core, ListBody().W(0x610E, 1).T(0x6700, {0x0F, 0x00}).Write(0x6615)), AckOf("6615"));
  EXPECT_EQ(Answer(core, ListBody().W(0x610E, 2).T(0x6700, {0x00, 0xFF}).Write(0x6616)), AckOf("6616"));
  // Logo 2: compressed in one piece, rows 0 and 2.
  const auto code = sim_test::PixelEncoder(1, 1000).Encode({{0, {0xFF, 0x01}}, {2, {0x80, 0x00}}});
  // The 6610 telegram takes a single piece. Here it is 41 01 01 for row 0, C1 for the blank row
  // and 02 80 00 for row 2.
  ASSERT_EQ(code.size(), 1u);
  EXPECT_EQ(Answer(core, ListBody()
                             .L(0x6212, 2).L(0x6210, 16).L(0x6211, 3).W(0x6110, 1).T(0x6701, logo)
                             .T(0x6700, code[0].code)
                             .Write(0x6610)),
            AckOf("6610"));
  // A piece out of order is refused.
  EXPECT_EQ(Answer(core, ListBody().W(0x610E, 5).T(0x6700, {0, 0}).Write(0x6615)),
            Hex("9051 0500 4600 000E 4101 0001 4102 6615 4103 0000 4002"));
  // Layout 1 (EL00 = 32): logo 1 above logo 2.
  const Bytes name = {'D', 'r', 'u', 'c', 'k', 'e', 'r', 't', 'r', 'e', 'i', 'b', 'e', 'r'};
  // The outer list describes the whole label, 16 by 6, and each inner 6607 a field on it. The 4102
  // word in a field names the setting that will choose its logo.
  EXPECT_EQ(Answer(core, ListBody()
                             .W(0x610D, 3).L(0x6201, 0).L(0x6202, 0).L(0x6203, 16).L(0x6204, 6).L(0x6200, 32)
                             .T(0x6701, name).Code(0x6000)
                             .List(0x6607, ListBody().L(0x6201, 0).L(0x6202, 0).L(0x6203, 16).L(0x6204, 3)
                                               .W(0x4102, 0x0224).W(0x610A, 0))
                             .List(0x6607, ListBody().L(0x6201, 0).L(0x6202, 3).L(0x6203, 16).L(0x6204, 6)
                                               .W(0x4102, 0x0262).W(0x610A, 0))
                             .Write(0x6600)),
            AckOf("6600"));
  // 0224 and 0262 are the codes named by the two fields; their values 1 and 2 are the logo numbers
  // given in 6212 above.
  EXPECT_EQ(Answer(core, ListBody().W(0x3102, 0).W(0x3100, 0).W(0x0109, 0).L(0x0224, 1).L(0x0262, 2)
                             .W(0x0117, 32 + 8160).Write(0x3601)),
            AckOf("3601"));
  ASSERT_EQ(printer.LabelsPrinted(), 1);
  const sim::LabelPicture label = printer.Labels()[0];
  EXPECT_EQ(label.width, 16u);
  // The first three rows are logo 1 and the last three logo 2, whose middle row is blank because
  // its code skipped it.
  EXPECT_EQ(label.rows, (std::vector<Bytes>{{0xF0, 0x00}, {0x0F, 0x00}, {0x00, 0xFF},
                                             {0xFF, 0x01}, {0x00, 0x00}, {0x80, 0x00}}));

  // The label loop: a pending label reads 1, an applied one 0 and prints the next.
  std::string error;
  ASSERT_TRUE(core.ApplyScriptLine("fault pending 1", &error)) << error;
  EXPECT_EQ(Answer(core, ReadRequest(0x3212)), Hex("906C 0500 3212 00000001"));
  EXPECT_EQ(printer.LabelsPrinted(), 1);
  // This read has an effect: the answer 0 reports the label as applied and also prints the next
  // one, so the order of these checks matters.
  EXPECT_EQ(Answer(core, ReadRequest(0x3212)), Hex("906C 0500 3212 00000000"));
  EXPECT_EQ(printer.LabelsPrinted(), 2);
  // 02D7 reads back the number of labels printed so far.
  EXPECT_EQ(Answer(core, ReadRequest(0x02D7)), Hex("906C 0500 02D7 00000002"));
  EXPECT_EQ(Answer(core, WriteRequest(0x0214, 4)), AckOf("0214"));
  // Writing 4 to 0214 has added one label, not four.
  EXPECT_EQ(printer.LabelsPrinted(), 3);
}

}  // namespace
