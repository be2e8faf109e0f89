/*
 * Checks how CTavoNet translates command codes between the readable form and the hex form, and how
 * it manages telegram records. A code is four characters: a function letter, a sub-function letter
 * and a two-digit number, and the letters go through separate lookup tables. The tests are mostly
 * tables of rows. A row passes a null output pointer, checks the result code and hands the buffer
 * to Take, which copies and frees it. The last test covers records, alone and inside a map.
 */
#include <gtest/gtest.h>

#include "tavonet_support.h"

using namespace nsKelvUtilities;
using kelvtest::N;
using kelvtest::Take;

TEST(TavoNetCodes, ReadableAndHexCodesBothWays) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  // Letters are looked up without regard to case, while the number is copied as written: WT0C
  // becomes 970C because W is 9 and T is 7, and wt0c keeps its small c in 970c. A letter missing
  // from the table becomes $, so YW01 gives $101 and the original letter is lost. Empty text is
  // valid and gives empty text.
  struct Case {
    const char16_t* readable;
    const char16_t* hex;
  } toHex[] = {{u"WT0C", u"970C"}, {u"LX02", u"4002"}, {u"LW00", u"4100"}, {u"wt0c", u"970c"},
               {u"YW01", u"$101"}, {u"GD01", u"0301"}, {u"MV7F", u"D67F"}, {u"", u""}};
  for (const auto& c : toHex) {
    TCHAR* out = nullptr;
    EXPECT_EQ(codec.ConvertTavoNet2Hex(c.readable, &out), 0);
    EXPECT_EQ(Take(out), c.hex) << N(c.readable);
  }
  // The same letter can stand for different digits by position: in LX02 the X is sub-function 0,
  // but in X$00 it is function A. Digits missing from a table become $, as with the 2 of 2000.
  Case toReadable[] = {{u"WT0C", u"970C"}, {u"LX02", u"4002"}, {u"WVDD", u"96DD"}, {u"$X00", u"2000"},
                       {u"X$00", u"A500"}, {u"WT0c", u"970c"}, {u"MT01", u"d701"}};
  for (const auto& c : toReadable) {
    TCHAR* out = nullptr;
    EXPECT_EQ(codec.ConvertHex2TavoNet(c.hex, &out), 0);
    EXPECT_EQ(Take(out), c.readable) << N(c.hex);
  }
  // One pointer serves both refused calls, so the final check shows that neither of them left a
  // buffer behind.
  TCHAR* out = nullptr;
  EXPECT_EQ(codec.ConvertTavoNet2Hex(nullptr, &out), KELV_FAILED);
  EXPECT_EQ(codec.ConvertHex2TavoNet(nullptr, &out), KELV_FAILED);
  EXPECT_EQ(out, nullptr);
}

TEST(TavoNetCodes, LetterTablesIgnoreCaseAndMarkUnknowns) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  using Op = std::int32_t (CTavoNet::*)(const TCHAR*, TCHAR**);
  struct Case {
    Op op;
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {&CTavoNet::GetFunctionTypeValue, u"W", u"9"},   {&CTavoNet::GetFunctionTypeValue, u"m", u"D"},
      {&CTavoNet::GetFunctionTypeValue, u"Y", u"$"},   {&CTavoNet::GetFunctionTypeValue, u"", u""},
      {&CTavoNet::GetFunctionTypeValue, u"WW", u"$"},  {&CTavoNet::GetFunctionTypeChar, u"a", u"X"},
      {&CTavoNet::GetFunctionTypeChar, u"2", u"$"},    {&CTavoNet::GetFunctionTypeChar, u"0", u"G"},
      {&CTavoNet::GetSubFunctionTypeValue, u"t", u"7"}, {&CTavoNet::GetSubFunctionTypeValue, u"M", u"$"},
      {&CTavoNet::GetSubFunctionTypeChar, u"6", u"V"}, {&CTavoNet::GetSubFunctionTypeChar, u"4", u"$"},
  };
  for (const auto& c : cases) {
    TCHAR* out = nullptr;
    // The inner parentheses are required, because a call binds tighter than the .* operator.
    EXPECT_EQ((codec.*c.op)(c.in, &out), 0);
    EXPECT_EQ(Take(out), c.out) << N(c.in);
  }
  TCHAR* out = nullptr;
  // A single-letter lookup answers null with KELV_NULL_ARGUMENT, whereas the whole-code converters
  // answer KELV_FAILED.
  EXPECT_EQ(codec.GetFunctionTypeValue(nullptr, &out), KELV_NULL_ARGUMENT);
}

TEST(TavoNetCodes, DisassembleSplitsByHalves) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  // The start positions are fixed and the lengths follow the text: pair and number take half of it
  // from positions 0 and 2, function and sub a quarter from positions 0 and 1. With eight
  // characters the pieces therefore overlap: ABCD, CDEF, AB and BC. A single character has a half
  // of zero, so the pieces are empty.
  struct Case {
    const char16_t* code;
    const char16_t *pair, *number, *function, *sub;
  } cases[] = {{u"WT0C", u"WT", u"0C", u"W", u"T"},
               {u"970C", u"97", u"0C", u"9", u"7"},
               {u"ABCDEFGH", u"ABCD", u"CDEF", u"AB", u"BC"},
               {u"X", u"", u"", u"", u""},
               {u"", u"", u"", u"", u""}};
  for (const auto& c : cases) {
    TCHAR *p = nullptr, *n = nullptr, *f = nullptr, *s = nullptr;
    ASSERT_EQ(codec.DisassembleTavoNetCommand(c.code, &p, &n, &f, &s), 0);
    EXPECT_EQ(Take(p), c.pair) << N(c.code);
    EXPECT_EQ(Take(n), c.number) << N(c.code);
    EXPECT_EQ(Take(f), c.function) << N(c.code);
    EXPECT_EQ(Take(s), c.sub) << N(c.code);
  }
  TCHAR *p = nullptr, *n = nullptr, *f = nullptr, *s = nullptr;
  EXPECT_EQ(codec.DisassembleHexValue(nullptr, &p, &n, &f, &s), KELV_NULL_ARGUMENT);
}

TEST(TavoNetCodes, DecimalConversions) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  // The low 16 bits alone reach the text, always as four digits: 70000 - 65536 = 4464, which is
  // 1170 in hex.
  struct Hex {
    std::uint32_t value;
    const char16_t* hex;
  } hexes[] = {{82, u"0052"}, {70000, u"1170"}, {0, u"0000"}, {0xFFFFFFFFu, u"FFFF"}};
  for (const auto& h : hexes) {
    TCHAR* out = nullptr;
    EXPECT_EQ(codec.ConvertDecimal2Hex(h.value, &out), 0);
    EXPECT_EQ(Take(out), h.hex);
  }
  // The output pointer must be null on entry. A pointer already in use is refused and left as it
  // was, so the caller keeps its buffer.
  TCHAR busy[] = u"x";
  TCHAR* notNull = busy;
  EXPECT_EQ(codec.ConvertDecimal2Hex(1, &notNull), KELV_FAILED);
  EXPECT_EQ(notNull, busy);

  TCHAR* code = nullptr;
  EXPECT_EQ(codec.ConvertDecimal2TavoNet(0x970C, &code), 0);
  EXPECT_EQ(Take(code), u"WT0C");

  // ConvertHex2Decimal reads the text in base 16 and ConvertHex2Hex in base 10. Both skip leading
  // spaces, accept a sign, stop at the first unusable character and keep 16 bits: 70000 is 0 as
  // hex, since 0x70000 has no low bits, and 4464 as decimal.
  struct Read {
    const char16_t* text;
    short hex, dec;
  } reads[] = {{u"0052", 0x52, 52}, {u"  -10", -16, -10}, {u"12zz", 0x12, 12}, {u"FFFF", -1, 0},
               {u"", 0, 0},         {u"70000", 0, 4464}};
  for (const auto& r : reads) {
    short v = 99;
    EXPECT_EQ(codec.ConvertHex2Decimal(r.text, &v), 0);
    EXPECT_EQ(v, r.hex) << N(r.text);
    EXPECT_EQ(codec.ConvertHex2Hex(r.text, &v), 0);
    EXPECT_EQ(v, r.dec) << N(r.text);
  }
  short v = 0;
  EXPECT_EQ(codec.ConvertHex2Decimal(nullptr, &v), KELV_FAILED);
  EXPECT_EQ(codec.ConvertTavoNet2Decimal(u"WT0C", &v), 0);
  // 0x970C is 38668, too large for a short, so the value wraps to -26868.
  EXPECT_EQ(v, short(0x970C));
}

TEST(TavoNetCodes, KnownCommands) {
  kelvtest::CapturedLog log;
  CTavoNet codec;
  // Starting from true makes the first EXPECT_FALSE meaningful: the call has to store its answer.
  bool known = true;
  EXPECT_EQ(codec.IsTavoNetCommand(u"2000", &known), 0);
  EXPECT_FALSE(known);
  EXPECT_EQ(codec.IsTavoNetCommand(u"970C", &known), 0);
  EXPECT_TRUE(known);
  EXPECT_EQ(codec.IsTavoNetCommand(u"970", &known), KELV_INVALID_ARGUMENT);
  EXPECT_EQ(codec.IsTavoNetCommand(static_cast<const TCHAR*>(nullptr), &known), KELV_NULL_ARGUMENT);
  EXPECT_EQ(codec.IsTavoNetCommand(std::int32_t(0x4002), &known), 0);
  EXPECT_TRUE(known);
  EXPECT_EQ(codec.IsTavoNetCommand(std::int32_t(0x8000), &known), 0);
  EXPECT_FALSE(known);
}

TEST(TavoNetCodes, VocabularyAndRecords) {
  kelvtest::CapturedLog log;
  // Unlike the converters, the vocabulary compares with case, so wt0c has no type. Known letters
  // are not enough either: AX01 is absent, while YD01 is present although Y has no function digit.
  struct Case {
    const char16_t* code;
    char type;
  } cases[] = {{u"WT0C", 'T'}, {u"LX02", 'X'}, {u"AX01", 0}, {u"wt0c", 0}, {u"WM01", 'M'},
               {u"YD01", 'D'}, {u"GV00", 'V'}, {u"W", 0},    {u"$X00", 0}};
  for (const auto& c : cases) EXPECT_EQ(TavoNetVocabularyType(c.code), c.type) << N(c.code);

  CTavoNet codec;
  TavoNetTelegramData* record = nullptr;
  ASSERT_EQ(codec.AllocateTavoNetTelegramData(&record), 0);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->command.empty() && record->value.empty() && record->dimension.empty());
  EXPECT_EQ(codec.DeleteTavoNetTelegramData(&record), 0);
  EXPECT_EQ(record, nullptr);
  // The first delete set the pointer to null, and deleting null again succeeds.
  EXPECT_EQ(codec.DeleteTavoNetTelegramData(&record), 0);

  CKelvIndexPointerMap map;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(codec.AllocateTavoNetTelegramData(&record), 0);
    // The map now holds the record. On the next round the allocation simply overwrites the old
    // pointer, so a non-null argument is accepted here.
    map.Insert(i, record);
  }
  EXPECT_EQ(codec.DeleteTavoNetTelegramData(&map), 0);  // the sanitizer checks nothing leaks
  EXPECT_TRUE(map.Empty());
}
