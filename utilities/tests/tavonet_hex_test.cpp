/*
 * Checks the parser for telegrams in hex form, which begin with the header D0000000 followed by
 * one item. If that item is a list, the items inside it are read too. An item starts with a
 * four-digit code that decides how its fields are read, and it ends up as a command, value and
 * dimension record in a map. Fixed telegrams cover accepted and refused input, then
 * GetSingleTavoNetDataHex and the digit converter are tried alone. Random lists are built next to
 * their expected records and compared after parsing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tavonet_support.h"

using namespace nsKelvUtilities;
using kelvtest::N;
using kelvtest::Rec;

namespace {
// The records are compared after a refusal as well, because items read before the error stay in
// the map.
struct HexCase {
  const char16_t* telegram;
  std::int32_t result;
  std::vector<Rec> records;
};

void ExpectParse(const HexCase& c) {
  CTavoNet codec;
  // Declared after the codec so that it is destroyed first: its destructor frees the records
  // through the codec.
  kelvtest::Records records(codec);
  EXPECT_EQ(codec.ParseTavoNetTelegramHex(c.telegram, &records.map), c.result) << N(c.telegram);
  EXPECT_EQ(records.list(), c.records) << N(c.telegram);
}
}  // namespace

TEST(TavoNetHex, WorkedTelegrams) {
  kelvtest::CapturedLog log;
  // In the first telegram 96DD opens a list of 000E = 14 bytes, which is 28 digits: 910C0052 takes
  // 8, the text item 16 and the closing 4002 takes 4. The text item counts 3 bytes, yet a 00
  // follows to make the number even. Code 910C holds an unsigned 16-bit number, 920C a signed
  // 32-bit one, and 930C a four-digit dimension before its 32-bit value. LW00 keeps its four
  // digits as text.
  const HexCase cases[] = {
      {u"D000000096DD000E910C005297250003414243004002", 0,
       {{u"WVDD", u"14", u""}, {u"WW0C", u"82", u""}, {u"WT25", u"ABC", u""}, {u"LX02", u"", u""}}},
      {u"D0000000930C0003000005DC", 0, {{u"WD0C", u"1500", u"3"}}},
      {u"D0000000920CFFFFFFFF", 0, {{u"WL0C", u"-1", u""}}},
      {u"D000000041000000", 0, {{u"LW00", u"0000", u""}}},
      {u"D000000041000A1f", 0, {{u"LW00", u"0A1f", u""}}},
      {u"D0000000910C0000", 0, {{u"WW0C", u"0", u""}}},
      {u"D0000000910CFFFF", 0, {{u"WW0C", u"65535", u""}}},
      {u"D000000041000000910C0052", 0, {{u"LW00", u"0000", u""}}},  // only the first item
      {u"D00000009725000341424300", 0, {{u"WT25", u"ABC", u""}}},
      {u"D000000097250000", 0, {{u"WT25", u"", u""}}},
      {u"D00000009725", 0, {{u"WT25", u"", u""}}},     // count field missing: empty text
      {u"D0000000910C00", 0, {{u"WW0C", u"0", u""}}},  // short field read as far as it goes
      // nested list: WVDD { WV01 { WW0C 1 } LX02, LX02 }
      {u"D000000096DD001096010006910C00014002910C00024002", 0,
       {{u"WVDD", u"16", u""},
        {u"WV01", u"6", u""},
        {u"WW0C", u"1", u""},
        {u"LX02", u"", u""},
        {u"WW0C", u"2", u""},
        {u"LX02", u"", u""}}},
  };
  for (const auto& c : cases) ExpectParse(c);
}

TEST(TavoNetHex, RejectedTelegrams) {
  kelvtest::CapturedLog log;
  // Short input is not treated alike: a 910C field may be cut off, but 930C without its fields
  // ends in KELV_EXCEPTION. A text count of 0 is fine, while a count of 1 with no bytes behind it
  // is refused. In the last row the closing 4002 is consumed as the text @ and U+0002, so the list
  // never finds its end.
  const HexCase cases[] = {
      {u"", KELV_EMPTY_TEXT, {}},
      {u"D0000000", KELV_NOT_SUPPORTED, {}},
      {u"90000000910C0052", KELV_NOT_SUPPORTED, {}},
      {u"d0000000910C0052", KELV_NOT_SUPPORTED, {}},  // the header compares with case
      {u"D0000000100C", KELV_NOT_SUPPORTED, {}},      // AX0C: both letters known, pair outside the vocabulary
      {u"D0000000200C", KELV_NOT_SUPPORTED, {}},      // $X0C
      // byte length too small: the list content ends before its 4002
      {u"D000000096DD0004910C00524002", KELV_NOT_SUPPORTED, {{u"WVDD", u"4", u""}, {u"WW0C", u"82", u""}}},
      {u"D0000000910", KELV_NOT_SUPPORTED, {}},  // a three-digit code
      {u"D0000000930C", KELV_EXCEPTION, {}},    // the D value would start beyond the end
      {u"D000000097250001", KELV_INVALID_ARGUMENT, {}},  // text bytes missing: no record
      {u"D000000096DD000607250001", KELV_INVALID_ARGUMENT, {{u"WVDD", u"6", u""}}},
      // a signed byte count reads as a huge number: the item ends with the text
      {u"D000000096DD00FF9786-5414002", KELV_NOT_SUPPORTED, {{u"WVDD", u"255", u""}, {u"WT86", u"@\u0002", u""}}},
  };
  for (const auto& c : cases) ExpectParse(c);
  EXPECT_FALSE(log.lines_with("Exception").empty());
}

TEST(TavoNetHex, SingleItemLengths) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  // The length is what the caller must skip, in digits, code included. For three text bytes it is
  // 4 + 4 + 6 + 2 = 16, as the fill byte counts. That byte is also read: 00 ends the text, but FF
  // shows up as a fourth character.
  struct Case {
    const char16_t *code, *text;
    int length;
    Rec record;
  } cases[] = {{u"4002", u"4002", 4, {u"LX02", u"", u""}},
               {u"9725", u"97250003414243FF", 16, {u"WT25", u"ABC\u00FF", u""}},
               {u"9725", u"972500014100", 12, {u"WT25", u"A", u""}},
               {u"920C", u"920C00000010", 12, {u"WL0C", u"16", u""}}};
  for (const auto& c : cases) {
    TavoNetTelegramData* record = nullptr;
    int length = 0;
    ASSERT_EQ(codec.GetSingleTavoNetDataHex(c.code, c.text, &length, &record), 0) << N(c.text);
    EXPECT_EQ(length, c.length) << N(c.text);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((Rec{record->command, record->value, record->dimension}), c.record);
    codec.DeleteTavoNetTelegramData(&record);
  }
}

TEST(TavoNetHex, HexDigitsToCharacters) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  // Digits are taken in pairs and a single last digit is dropped, so 41424 gives AB. A 00 pair
  // ends the text.
  struct Case {
    const char16_t *hex, *text;
  } cases[] = {{u"414243", u"ABC"}, {u"41424", u"AB"}, {u"4100", u"A"}, {u"A9", u"\u00A9"}, {u"00", u""},
               {u"4", u""}};
  for (const auto& c : cases) {
    std::u16string out = u"old";
    EXPECT_EQ(codec.ConvertHexString2AsciiString(c.hex, out), 0);
    EXPECT_EQ(out, c.text) << N(c.hex);
  }
  std::u16string out = u"old";
  // Empty input is refused, and the output is cleared all the same.
  EXPECT_EQ(codec.ConvertHexString2AsciiString(u"", out), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(out, u"");
}

namespace {
// Writes items in the hex form the way the program's requests are built.
std::u16string Hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  // Exactly the requested number of digits is returned. The format pads but does not shorten, so
  // callers mask the value first, or the leading digits would be kept instead of the low ones.
  return std::u16string(buffer, buffer + digits);
}
}  // namespace

TEST(TavoNetHex, RandomListsRoundTrip) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  std::mt19937 random(40);
  const char16_t* codes[] = {u"910C", u"920C", u"930C", u"9725", u"4100", u"D701"};
  for (int round = 0; round < 200; ++round) {
    std::u16string content;
    std::vector<Rec> expected;
    int items = int(random() % 6);
    for (int i = 0; i < items; ++i) {
      std::u16string code = codes[random() % std::size(codes)];
      TCHAR* readable = nullptr;
      codec.ConvertHex2TavoNet(code.c_str(), &readable);
      // The expected command comes from the codec's own converter; Take frees its buffer.
      Rec rec{kelvtest::Take(readable), u"", u""};
      std::uint32_t v = random();
      // The second digit of the code selects the layout, so 4100 shares the branch of 910C and
      // D701 falls to the text branch with 9725.
      switch (code[1]) {
        case u'1':
          content += code + Hex(v & 0xFFFF, 4);
          rec.value = code == u"4100" ? Hex(v & 0xFFFF, 4) : kelvtest::Widen(std::to_string(v & 0xFFFF));
          break;
        case u'2':
          content += code + Hex(v, 8);
          // The same 32 bits are written unsigned and expected back signed: FFFFFFFF reads as -1.
          rec.value = kelvtest::Widen(std::to_string(std::int32_t(v)));
          break;
        case u'3':
          // The dimension comes first in the telegram, limited to 0 to 255 but written with four
          // digits.
          content += code + Hex(v & 0xFF, 4) + Hex(v, 8);
          rec.dimension = kelvtest::Widen(std::to_string(v & 0xFF));
          rec.value = kelvtest::Widen(std::to_string(std::int32_t(v)));
          break;
        default: {
          int n = int(random() % 5);
          content += code + Hex(unsigned(n), 4);
          // An odd count gets one extra zero byte: n = 3 writes four bytes, n = 4 also four.
          for (int k = 0; k < n + n % 2; ++k) {
            // Characters run from 0x20 to 0xFE. Zero is left to the fill byte, since it would end
            // the text early.
            unsigned ch = k < n ? 0x20 + random() % 0xDF : 0;
            content += Hex(ch, 2);
            if (ch) rec.value.push_back(char16_t(ch));
          }
        }
      }
      expected.push_back(rec);
    }
    content += u"4002";
    // The list's value is its length in bytes, half the digits, so this has to come after the
    // closing 4002 is appended. The list record goes to the front because the parser stores it
    // before its items.
    expected.insert(expected.begin(), Rec{u"WV01", kelvtest::Widen(std::to_string(content.size() / 2)), u""});
    expected.push_back(Rec{u"LX02", u"", u""});
    kelvtest::Records records(codec);
    ASSERT_EQ(codec.ParseTavoNetTelegramHex(u"D0000000" + (u"9601" + Hex(unsigned(content.size() / 2), 4)) + content,
                                            &records.map),
              0);
    ASSERT_EQ(records.list(), expected) << round;
  }
}

TEST(TavoNetHex, SeededRandomInputFindsNothing) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  std::mt19937 random(1640);
  const char16_t alphabet[] = u"0123456789ABCDEFD0LXW$";
  for (int round = 0; round < 2000; ++round) {
    // Odd rounds get a valid header, so that random digits reach the item readers instead of
    // failing at the header check.
    std::u16string telegram = round % 2 ? u"D0000000" : u"";
    int length = int(random() % 40);
    for (int i = 0; i < length; ++i) telegram.push_back(alphabet[random() % (std::size(alphabet) - 1)]);
    kelvtest::Records records(codec);
    // The result is ignored on purpose: any answer will do as long as the call returns and the
    // records can be freed.
    codec.ParseTavoNetTelegramHex(telegram, &records.map);
    std::u16string ascii;
    codec.ConvertHexString2AsciiString(telegram, ascii);
  }
}
