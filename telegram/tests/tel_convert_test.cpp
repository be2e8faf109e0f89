// The COM telegram string, the telegram hex text and the telegram entry of the log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tavo_tel_converter.h"
#include "tel_test_support.h"

namespace {

using TelConvert = TelTest;
using platform::Bstr;

// Takes a std::string because its length counts the NUL between the text and the telegram bytes; a
// plain char pointer would end there.
Bstr MakeBstr(const std::string& bytes) {
  return Bstr::from_bytes(bytes);
}

TEST_F(TelConvert, ComStringOfAnEightByteTelegramAndBack) {
  TelPtr tel(TavoCreateTel(1, 10));
  // Two words make four bytes, which with the four-byte header give the length of 8 checked below.
  tel->PutWCom(0x4101, 0x0203);
  tel->PrepareToSend(5, 7);
  ASSERT_EQ(tel->DataLength(), 8);

  Bstr str;
  ASSERT_EQ(TavoTelToBstr(tel.get(), str.put()), 0);
  EXPECT_EQ(str.bytes().size(), 108u);
  // The text is the byte count after C and the address after A, closed by a NUL: five bytes, then
  // the eight telegram bytes. The rest of the 108 bytes is not compared.
  const std::string expected = std::string("C8A1", 5) + std::string(reinterpret_cast<const char*>(tel->Buffer()), 8);
  EXPECT_EQ(std::string(str.bytes().substr(0, 13)), expected);

  CTavoTel* raw = nullptr;
  ASSERT_EQ(BstrToTavoTel(str.get(), &raw), 0);
  TelPtr back(raw);
  EXPECT_EQ(back->DataLength(), 8);
  EXPECT_EQ(back->addressWord, 1);
  EXPECT_EQ(TelBytes(*back), TelBytes(*tel));
  EXPECT_EQ(back->ReadOffset(), 4u);
  EXPECT_EQ(back->WriteOffset(), 8u);
  WORD result = 0;
  EXPECT_FALSE(back->IsAck(&result, nullptr, nullptr));
}

TEST_F(TelConvert, ComStringsThatDoNotAddUp) {
  struct Case {
    const char* name;
    std::string bytes;
    WORD rc;
    WORD address;  // when rc is 0
  };
  const std::string four("\x01\x02\x03\x04", 4);
  // The text ends at the first NUL, so a C4 behind it is not seen. A missing A gives address
  // 0xFFFF, an A without digits gives 0. Numbers are cut to 16 bits: 65540 becomes count 4 and
  // 65537 becomes address 1. The count may not exceed the bytes that follow, so C5 with four bytes
  // fails.
  const Case cases[] = {
      {"no A", std::string("C4", 3) + four, 0, 0xFFFF},
      {"other letters dropped", std::string("X12C4B9A7", 10) + four, 0, 7},
      {"letter without digits", std::string("CAC4A", 6) + four, 0, 0},
      {"cut to 16 bits", std::string("C65540A65537", 13) + four, 0, 1},
      {"no C", std::string("A1", 3) + four, TAVO_ERR_INVALID_STRING, 0},
      {"C0", std::string("C0A1", 5) + four, TAVO_ERR_INVALID_STRING, 0},
      {"empty text", std::string("\0C4", 3) + four, TAVO_ERR_INVALID_STRING, 0},
      {"count beyond the bytes", std::string("C8A1", 5) + "abc", TAVO_ERR_INVALID_STRING, 0},
      {"count one beyond", std::string("C5A1", 5) + four, TAVO_ERR_INVALID_STRING, 0},
      {"no NUL in the string", "C4A1", TAVO_ERR_INVALID_STRING, 0},
      {"count too large for a telegram", std::string("C65535", 7) + std::string(65535, 'x'), TAVO_ERR_INVALID_STRING, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bstr str = MakeBstr(c.bytes);
    // A non-null start value shows that a failed conversion sets the output to null itself.
    CTavoTel* raw = reinterpret_cast<CTavoTel*>(1);
    EXPECT_EQ(BstrToTavoTel(str.get(), &raw), c.rc);
    TelPtr tel(raw);
    if (c.rc == 0) {
      ASSERT_TRUE(tel);
      EXPECT_EQ(tel->addressWord, c.address);
      EXPECT_EQ(TelBytes(*tel), Bytes({1, 2, 3, 4}));
    } else {
      EXPECT_EQ(raw, nullptr);
    }
  }
  CTavoTel* raw = nullptr;
  EXPECT_EQ(BstrToTavoTel(nullptr, &raw), TAVO_ERR_INVALID_STRING);
  // Left by the case with C8 and the three bytes abc.
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "BstrToTavoTel(): count 8 but 3 bytes behind the text"));
}

TEST_F(TelConvert, ComStringFromNothing) {
  BSTR str = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(TavoTelToBstr(nullptr, &str), TAVO_ERR_INVALID_STRING);
  EXPECT_EQ(str, nullptr);
}

TEST_F(TelConvert, HexTextBothWays) {
  TelPtr tel = TelFromBody({});
  const BYTE bytes[] = {0x90, 0x54, 0x05};
  // These three bytes become the whole content, header included, so the hex text below has nothing
  // in front of them.
  tel->SetContent(bytes, 3);

  TavoBuffer text;
  ASSERT_EQ(CTavoTelConverter::TavoTelToAscii(tel.get(), &text, nullptr), 0);
  // Two hex digits per byte: 3 bytes give 6 characters.
  EXPECT_EQ(text.length, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data), text.length), "905405");

  CTavoTel* raw = nullptr;
  ASSERT_EQ(CTavoTelConverter::AsciiToTavoTel(&text, &raw), 0);
  TelPtr back(raw);
  EXPECT_EQ(back->DataLength(), 3);
  // The hex text carries no address, so this 1 comes from the conversion.
  EXPECT_EQ(back->addressWord, 1);
  EXPECT_EQ(TelBytes(*back), Bytes({0x90, 0x54, 0x05}));
  FreeTelText(&text);
  EXPECT_EQ(text.data, nullptr);

  // With the caller's allocator.
  TavoBuffer own;
  // The third argument supplies the text's memory; with null, as above, the converter obtains it
  // itself. FreeTelText releases the text in both cases.
  ASSERT_EQ(CTavoTelConverter::TavoTelToAscii(tel.get(), &own, AllocTelText), 0);
  EXPECT_EQ(own.size, 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(own.data), own.length), "905405");
  FreeTelText(&own);

  // An allocator that fails.
  TavoBuffer none;
  // The allocator's own error code does not reach the caller, who gets TAVO_ERR_NO_MEMORY instead.
  EXPECT_EQ(CTavoTelConverter::TavoTelToAscii(tel.get(), &none, [](TavoBuffer*) { return TAVO_ERR_TEXT_ALLOC; }),
            TAVO_ERR_NO_MEMORY);
  EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, "CTavoTelConverter::TavoTelToAscii(): out of memory"));
}

TEST_F(TelConvert, BadHexText) {
  struct Case {
    std::string text;
    const char* entry;
  };
  // Hex digits must be upper case, so 9a is refused just like the G in 90G1.
  const Case cases[] = {
      {"9a", "CTavoTelConverter::AsciiToHex(): non-ascii char encountered"},
      {"90G1", "CTavoTelConverter::AsciiToHex(): non-ascii char encountered"},
      {"905", "CTavoTelConverter::AsciiToTavoTel(): odd buffer size"},
  };
  for (const Case& c : cases) {
    TavoBuffer record;
    // The record borrows the characters of the case's string, so it must not go to FreeTelText.
    record.data = reinterpret_cast<BYTE*>(const_cast<char*>(c.text.data()));
    record.length = record.size = WORD(c.text.size());
    CTavoTel* raw = reinterpret_cast<CTavoTel*>(1);
    EXPECT_EQ(CTavoTelConverter::AsciiToTavoTel(&record, &raw), TAVO_ERR_INVALID_STRING) << c.text;
    EXPECT_EQ(raw, nullptr);
    EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, c.entry)) << c.entry;
  }

  BYTE out[2] = {0, 0};
  EXPECT_EQ(CTavoTelConverter::AsciiToHex("ABC", 3, out, 2), TAVO_ERR_INVALID_STRING);
  EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, "CTavoTelConverter::AsciiToHex(): odd buffer size"));
  // Six digits need three bytes but out has two; this is refused before anything is written, so
  // out[0] stays 0.
  EXPECT_EQ(CTavoTelConverter::AsciiToHex("0A1B2C", 6, out, 2), TAVO_ERR_INVALID_STRING);  // too little room
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(CTavoTelConverter::AsciiToHex("0AzB", 4, out, 2), TAVO_ERR_INVALID_STRING);
  EXPECT_EQ(out[0], 0x0A);  // the pair before the bad one is written
}

TEST_F(TelConvert, LongTelegramsHaveNoSixteenBitHexText) {
  TelPtr big(TavoCreateTel(1, 40000));
  ASSERT_TRUE(big);
  // 32768 bytes would need 65536 characters, one more than a 16-bit length can hold. 32767 bytes
  // need 65534 and still fit.
  big->SetDataLength(32768);
  TavoBuffer text;
  EXPECT_EQ(CTavoTelConverter::TavoTelToAscii(big.get(), &text, nullptr), TAVO_ERR_NO_MEMORY);
  EXPECT_EQ(text.data, nullptr);
  TavoLogTel(big.get());  // the telegram entry goes through the same text
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "CTavoErrorLog::Log(CTavoTel *pTel): TavoTelToAscii() failed"));
  big->SetDataLength(32767);
  ASSERT_EQ(CTavoTelConverter::TavoTelToAscii(big.get(), &text, nullptr), 0);
  EXPECT_EQ(text.length, 65534);
  FreeTelText(&text);
}

TEST_F(TelConvert, TelegramEntryShowsNamesAndAtMostHundredCharacters) {
  TelPtr tel(TavoCreateTel(1, 100));
  // Twenty entries of four bytes plus the header make 84 bytes, or 168 hex characters, enough to
  // pass the limit of 100.
  for (int i = 0; i < 20; ++i) tel->PutWCom(0x4101, WORD(i));
  tel->PrepareToSend(0, 0);
  TavoLogTel(tel.get());
  // The device name is registered with the name manager first, and the telegram is given what
  // AddName returns; the queue name is set the same way.
  TelPtr named(CreateTel(nullptr, TavoNameMgrGet()->AddName("PRN1"), 1, 4));
  named->queueName = TavoNameMgrGet()->AddName("LinkSendQueue(PRN1)");
  named->PrepareToSend(0, 0);  // nothing but the header
  TavoLogTel(named.get());

  TavoBuffer hex;
  ASSERT_EQ(CTavoTelConverter::TavoTelToAscii(tel.get(), &hex, nullptr), 0);
  // 100 characters cover the first 50 bytes of the telegram.
  const std::string first100(reinterpret_cast<char*>(hex.data), 100);
  FreeTelText(&hex);
  EXPECT_EQ(CountEntries(TAVO_LOG_NORMAL, "Device unknown, Queue unknown: " + first100), 1u);
  EXPECT_EQ(CountEntries(TAVO_LOG_NORMAL, "Device PRN1, Queue LinkSendQueue(PRN1): D0710000"), 1u);
}

}  // namespace
