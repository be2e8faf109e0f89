// The communication-log analyser: telegram items, pixel codes of both code tables,
// faults written into their line, and whole traces the two servers wrote.
#include <gtest/gtest.h>

#include <string>

#include "logging/comm_log_analyzer.h"
#include "platform/files.h"
#include "platform/test_root.h"

namespace {

// The stamp has 18 characters, so the blank that Line() adds falls on the 19th place, where the
// analyser expects it.
constexpr const char* kStamp = "15.03 10:22:01:123";

// Analyses one telegram as if read from a trace. The compact flag selects the other table of pixel
// codes.
std::string Line(const std::string& telegram, bool compact = false) {
  return AnalyzeTraceLine(std::string(kStamp) + " " + telegram, compact);
}

// After the stamp come four header bytes as eight hex digits, then two-byte codes with their
// operands. In 9002010A025F00000096 the header is 9002010A, 025F is written as GL5F, and 00000096
// is its operand. The first header byte gives the mark: 90 a question mark, D0 an exclamation
// mark, 00 a dot. List lengths count bytes: 0006 covers 0010, 0011 and the end code 4002. When
// 4003 stands in that last place, the end is reported missing and 4003 is printed as an ordinary
// code.
TEST(CommLogAnalyzer, TelegramItems) {
  struct Case {
    const char* telegram;
    const char* expected;  // after the time stamp
  } cases[] = {
      // Direction marks; the four header bytes are skipped.
      {"9002010A025F00000096", " ? GL5F 00000096 "},
      {"D002010A025F00000096", " ! GL5F 00000096 "},
      {"0000112201200000", " . GW20 0000 "},
      {"9002010", " ? ???"},
      // A code that stops without operands, one cut short, the text ending at a type.
      {"9002010A3303", " ? PD03"},
      {"9002010A32", " ? PL"},
      {"9002010A3", " ? P<eol>"},
      {"9002010A5103", " ? ?W03"},
      // Lists: the end code where the length says, elsewhere, beyond the text.
      {"9002010AA6010006001000114002031000", " ? XV01  { GX10 GX11 } LX02 GD10 <fill byte 0x00>"},
      {"9002010AA601000600100011400300", " ? XV01 <missing }>{ GX10 GX11 LX03 <fill byte 0x00>"},
      {"9002010AA6010010", " ? XV01 <truncated>{ "},
      {"9002010AA601ZZ", " ? XV01 <invalid>{ ??"},
      // Byte strings and data.
      {"9002010AA707000341424300", " ? XT07 \"ABC\" <fill byte 0x00>"},
      {"9002010AA70700030A0B0C", " ? XT07 [0A0B0C] "},
      {"9002010AA70700054142", " ? XT07 \"AB<6 bytes missing>\" "},
      {"9002010AA70700050A0B", " ? XT07 [0A0B<6 bytes missing>] "},
      {"9002010AA707000341074A", " ? XT07 \"A\\0x07J\" "},
      {"9002010AA707000241G3", " ? XT07 \"A<invalid>\" "},
      {"9002010AA707ZZ", " ? XT07 <invalid string> ??"},
      // Acknowledgements.
      {"907702014100A205", " ? LW00 <ack:XL05> "},
      {"907702014100", " ? LW00 <ack:<eol>> "},
      // Pixel settings.
      {"9002010A61100001", " ? EW10 <compression on> "},
      {"9002010A61100000", " ? EW10 <compression off> "},
      {"9002010A6110ZZ", " ? EW10 <invalid mode> ??"},
      {"9002010A621000000064", " ? EL10 <invalid 100 pixels/line> "},
      {"9002010A621000000080", " ? EL10 <128 pixels/line> "},
      {"9002010A6210XX", " ? EL10 <invalid value> ??"},
  };
  // The stamp has to come out unchanged in front of each result, so it is part of the comparison;
  // the telegram is printed to identify a failing row.
  for (const Case& c : cases) EXPECT_EQ(Line(c.telegram), std::string(kStamp) + c.expected) << c.telegram;
  // No blank at the 19th place: the whole line is written as it stands.
  EXPECT_EQ(AnalyzeTraceLine("not a trace line", false), "not a trace line");
  // With nothing behind the separating blank, the blank is dropped too.
  EXPECT_EQ(AnalyzeTraceLine(std::string(kStamp) + " ", false), std::string(kStamp));
}

// The settings EW10 (compression) and EL10 (pixels per line) are remembered within the line and
// steer how the following ET00 is shown, in whichever order they come. With 16 pixels a row has 2
// bytes. In 02AABBC38301FF81, 02 announces two literal bytes and fills a row, C3 skips three
// lines, 83 puts three white bytes into a row of two and so overflows by 1, and 01FF with 81 fills
// a row again. The codes 82 and 42 mean white and black in the wide table and the reverse in the
// compact one, where a missing fill byte is not reported.
TEST(CommLogAnalyzer, PixelDataOfBothModelsAndTheirFaults) {
  struct Case {
    const char* what;
    const char* telegram;
    bool compact;
    const char* expected;
  } cases[] = {
      {"two rows of the wide models", "9002010A6110000162100000001067000002824200", false,
       " ? EW10 <compression on> EL10 <16 pixels/line> ET00 <pixel data> <2 compressed bytes>\r\n"
       "    >>>>    16 pixel per line = 2 bytes per line\r\n"
       "    >>>>    white(2) - ok\r\n"
       "    >>>>    black(2) - ok\r\n"
       "<fill byte 0x00>"},
      {"the same codes in a compact trace", "9002010A61100001621000000010670000028242", true,
       " ? EW10 <compression on> EL10 <16 pixels/line> ET00 <pixel data> <2 compressed bytes>\r\n"
       "    >>>>    16 pixel per line = 2 bytes per line\r\n"
       "    >>>>    black(2) - ok\r\n"
       "    >>>>    white(2) - ok\r\n"},
      {"literal bytes, skipped lines, overflow and underflow", "9002010A6110000162100000001067000008"
                                                             "02AABBC38301FF8100",
       false,
       " ? EW10 <compression on> EL10 <16 pixels/line> ET00 <pixel data> <8 compressed bytes>\r\n"
       "    >>>>    16 pixel per line = 2 bytes per line\r\n"
       "    >>>>    gray(2:AABB) - ok\r\n"
       "    >>>>    lines(3) white(3) --> overflow by 1 byte(s)\r\n"
       "    >>>>    gray(1:FF) white(1) - ok\r\n"
       "<fill byte 0x00>"},
      {"a gray code claiming more bytes than remain", "9002010A611000016700000305010200", false,
       " ? EW10 <compression on> ET00 <pixel data> <3 compressed bytes>\r\n"
       "    >>>>    gray(5:0102<3 bytes missing>)\r\n*** FAILED ***    >>>>    <fill byte 0x00>\r\n"},
      {"a row left short", "9002010A62100000006461100001670000018200", false,
       " ? EL10 <invalid 100 pixels/line> EW10 <compression on> ET00 <pixel data> <1 compressed bytes>\r\n"
       "    >>>>    100 pixel per line = 12 bytes per line\r\n"
       "    >>>>    white(2) --> underflow by 10 bytes    >>>>    <fill byte 0x00>\r\n"},
      {"no line width: all codes on one line", "9002010A6110000167000002824200", false,
       " ? EW10 <compression on> ET00 <pixel data> <2 compressed bytes>\r\n    >>>>    white(2) black(2) <fill byte 0x00>"},
      {"uncompressed data and an invalid fill byte", "9002010A670000050102030405FF", false,
       " ? ET00 <pixel data> <5 bytes>\r\n    >>>>    0102030405\r\n    >>>>    <invalid fill byte 0xFF>\r\n"},
      {"the fill byte cut off", "9002010A670000010A", false,
       " ? ET00 <pixel data> <1 bytes>\r\n    >>>>    0A\r\n    >>>>    <missing or corrupt fill byte>\r\n"},
      {"pixel data cut short", "9002010A67000010AABB", false, " ? ET00 <pixel data> <missing pixel data 4:32> "},
      {"a code byte that is no hex", "9002010A61100001670000020GG0", false,
       " ? EW10 <compression on> ET00 <pixel data> <2 compressed bytes>\r\n    >>>>    <invalid hex>\r\n"
       "*** FAILED ***"},
      {"a count that is no hex", "9002010A6700ZZ", false, " ? ET00 <pixel data> <invalid pixel data> ??"},
  };
  // The row's description is printed on failure, as these telegrams are hard to tell apart by
  // their digits.
  for (const Case& c : cases) EXPECT_EQ(Line(c.telegram, c.compact), std::string(kStamp) + c.expected) << c.what;
}

// The second argument is the number of digits to read, not the length of the text: "12XY" with 2
// gives 0x12, with 4 it fails at the X. Both letter cases are accepted. Null pointers are refused,
// and the number is stored only after all the digits were good.
TEST(CommLogAnalyzer, ParseHex) {
  std::uint32_t v = 7;
  EXPECT_TRUE(ParseHex("00a0Ff", 6, &v));
  EXPECT_EQ(v, 0xA0FFu);
  EXPECT_TRUE(ParseHex("12XY", 2, &v));
  EXPECT_EQ(v, 0x12u);
  v = 7;
  EXPECT_FALSE(ParseHex("12XY", 4, &v));
  EXPECT_FALSE(ParseHex("12", 4, &v)) << "the end of the text";
  EXPECT_EQ(v, 7u) << "a failed read leaves the number";
  EXPECT_FALSE(ParseHex(nullptr, 2, &v));
  EXPECT_FALSE(ParseHex("12", 2, nullptr));
}

// The traces the communication server (a device opened, locked, asked for its
// version and status, unlocked) and the compact-printer server (a version asked)
// wrote in end-to-end runs, analysed as a whole file.
TEST(CommLogAnalyzer, TracesTheServersWrote) {
  // Holds the output files, while the traces themselves are read from the test data folder.
  platform::TestRoot root;
  struct Case {
    const char* file;
    bool compact;
    const char* expected;
  } cases[] = {
      {"aedv(Lumo1)17-1.log", false,
       "17.12 06:00:22:302 ? GW20 0000 \r\n"
       "17.12 06:00:22:314 ? GW20 0000 \r\n"
       "17.12 06:00:22:382 ? XL04 00000000 \r\n"
       "17.12 06:00:22:385 ? XL04 00001001 \r\n"
       "17.12 06:00:22:401 ? WT0C \" \" <fill byte 0x00>\r\n"
       "17.12 06:00:22:402 ? WT0C \"8.60\" \r\n"
       "17.12 06:00:22:416 ? PL03 00000000 \r\n"
       "17.12 06:00:22:417 ? PL03 00000000 \r\n"
       "17.12 06:00:22:425 ! XL05 00001001 \r\n"
       "17.12 06:00:22:427 ? LW00 <ack:XL05> \r\n"},
      {"aedv58(P1)17-1.log", true,
       "17.12 06:03:35:527 . WT0C\r\n"
       "17.12 06:03:35:527 ! WT0C \"8.00  lumo58 \" <fill byte 0x00>\r\n"},
  };
  // Both traces are written to the same output name, so the second, shorter result also shows that
  // an existing file is replaced and not appended to.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string output = root.path() + "/analyze.log";
    ASSERT_EQ(AnalyzeCommLog(std::string(TRIMPANEL_TEST_DATA) + "/" + c.file, output, c.compact), 0);
    std::string text;
    ASSERT_TRUE(platform::read_whole_file(output, &text));
    EXPECT_EQ(text, c.expected);
  }
}

// Covers reading in pieces, the different line ends, and the return codes: 0 for success, 1 when
// the trace cannot be opened, 2 when the output cannot be created.
TEST(CommLogAnalyzer, LinesAreReadInPiecesAndFailuresWriteNothing) {
  platform::TestRoot root;
  const std::string trace = root.path() + "/trace.log", output = root.path() + "/analyze.log";
  // A line longer than the read buffer is analysed piece by piece; a bare LF and a
  // CR alone also end lines.
  const std::string longLine(40000, 'A');
  // The long line ends in LF alone and the stamped one in CR alone; the output ends its lines with
  // CR LF in both cases.
  ASSERT_TRUE(platform::write_file_atomic(trace, longLine + "\n" + kStamp + " 9002010A3303\r"));
  ASSERT_EQ(AnalyzeCommLog(trace, output, false), 0);
  std::string text;
  ASSERT_TRUE(platform::read_whole_file(output, &text));
  // The 40000 characters come out as 32767 and 7233, each piece on its own line. Neither piece has
  // a blank at the 19th place, so both are copied as they stand. The stamped line after them is
  // analysed normally, which shows that the split does not disturb the next line.
  EXPECT_EQ(text, longLine.substr(0, 32767) + "\r\n" + longLine.substr(32767) + "\r\n" + kStamp + " ? PD03\r\n");

  // The trace is opened before the output is created, so a missing trace leaves no empty result
  // file behind.
  EXPECT_EQ(AnalyzeCommLog(root.path() + "/missing.log", root.path() + "/none.log", false), 1);
  EXPECT_FALSE(platform::file_exists(root.path() + "/none.log"));
  EXPECT_EQ(AnalyzeCommLog(trace, root.path() + "/no/folder/analyze.log", false), 2);
}

}  // namespace
