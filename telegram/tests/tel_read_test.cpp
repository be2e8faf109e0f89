// Reading telegrams: stepping over operands, acknowledgements, the text of a data
// block with its escape modes, and reads that a telegram's own lengths would
// carry past its end.
#include <gtest/gtest.h>

#include <cstring>

#include "tel_test_support.h"

namespace {

using TelRead = TelTest;

TEST_F(TelRead, SkipComStepsByType) {
  struct Case {
    Bytes operand;
    size_t step;
  };
  const Case cases[] = {
      {{0x40, 0x02}, 2},
      {{0x41, 0x01, 0, 1}, 4},
      {{0x02, 0x01, 1, 2, 3, 4}, 6},
      {{0x23, 0x00, 1, 2, 3, 4, 5, 6}, 8},
      {{0x46, 0x00, 0, 2, 0x40, 0x02}, 6},
      {{0x97, 0x00, 0, 3, 'a', 'b', 'c', 0}, 8},
      {{0x97, 0x00, 0, 2, 'a', 'b'}, 6},
  };
  for (const Case& c : cases) {
    Bytes body = c.operand;
    body.insert(body.end(), {0x40, 0x02});  // something after it
    TelPtr tel = TelFromBody(body);
    EXPECT_TRUE(tel->SkipCom());
    EXPECT_EQ(tel->ReadOffset(), 4 + c.step) << std::hex << int(c.operand[0]);
  }
  EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, "CTavoTel::SkipCom()"));
}

TEST_F(TelRead, SkipComReportsAnInvalidType) {
  for (BYTE high : {0x04, 0x45}) {
    TelPtr tel = TelFromBody({high, 0x00, 0x12, 0x34});
    EXPECT_FALSE(tel->SkipCom());
    EXPECT_EQ(tel->ReadOffset(), 6u);
  }
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "CTavoTel::SkipCom(): unknown sub function 1024"));
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "CTavoTel::SkipCom(): unknown sub function 17664"));
}

struct AckCase {
  const char* name;
  Bytes body;
  bool ack;
  int result, status, extra;  // -1: left as it was
};

TEST_F(TelRead, IsAckByCommandCode) {
  const AckCase cases[] = {
      {"3103", {0x31, 0x03, 0x00, 0x05}, true, 5, -1, -1},
      {"310F", {0x31, 0x0F, 0x01, 0x02}, true, 0x102, -1, -1},
      {"4100", {0x41, 0x00, 0xFF, 0xFF}, true, 0xFFFF, -1, -1},
      {"3600", {0x36, 0x00, 0x00, 0x0A, 0x31, 0x02, 0x31, 0x04, 0x31, 0x04, 0x00, 0x07, 0x40, 0x02}, false, -1, 7, -1},
      {"4600",
       {0x46, 0x00, 0x00, 0x12, 0x41, 0x01, 0, 1, 0x41, 0x02, 0, 2, 0x41, 0x03, 0, 3, 0x41, 0x05, 0xA2, 0, 0x40, 0x02},
       false, 2, 1, 3},
      {"4600 empty", {0x46, 0x00, 0x00, 0x02, 0x40, 0x02}, false, -1, -1, -1},
      {"other", {0x12, 0x34}, false, -1, -1, -1},
  };
  for (const AckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TelPtr tel = TelFromBody(c.body);
    WORD result = 0xAAAA, status = 0xAAAA, extra = 0xAAAA;
    EXPECT_EQ(tel->IsAck(&result, &status, &extra), c.ack);
    EXPECT_EQ(result, c.result < 0 ? 0xAAAA : c.result);
    EXPECT_EQ(status, c.status < 0 ? 0xAAAA : c.status);
    EXPECT_EQ(extra, c.extra < 0 ? 0xAAAA : c.extra);
    // Null out-parameters step over the values instead.
    EXPECT_EQ(tel->IsAck(nullptr, nullptr, nullptr), c.ack);
  }
  EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, "CTavoTel::IsAck(): neither LGW_QUIT_OK nor LGV_QUIT but 1234"));
  EXPECT_FALSE(HasEntry(TAVO_LOG_ERROR, "CTavoTel::IsAck(): unknown tel content"));
}

TEST_F(TelRead, IsAckStepsOverAnUnknownOperandByItsType) {
  // 0x9701 is no operand of a 0x4600 reply; its text holds bytes that would read as
  // 0x4102 if the walk went on two bytes after the code.
  TelPtr tel = TelFromBody({0x46, 0x00, 0x00, 0x0E, 0x97, 0x01, 0x00, 0x04, 0x41, 0x02, 0x00, 0x09, 0x41, 0x01,
                            0x00, 0x06, 0x40, 0x02});
  WORD result = 0, status = 0;
  EXPECT_FALSE(tel->IsAck(&result, &status, nullptr));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status, 6);
  EXPECT_EQ(CountEntries(TAVO_LOG_ERROR, "CTavoTel::IsAck(): unknown tel content"), 1u);
}

TEST_F(TelRead, ShortAcknowledgementsDoNotAddUp) {
  // A command without its value, a list without its length: nothing is read past the end.
  for (const Bytes& body : {Bytes{0x31, 0x03, 0x00}, Bytes{0x46, 0x00}, Bytes{0x31}, Bytes{}}) {
    TelPtr tel = TelFromBody(body);
    WORD result = 0xAAAA;
    EXPECT_FALSE(tel->IsAck(&result, nullptr, nullptr));
    EXPECT_EQ(result, 0xAAAA);
  }
  EXPECT_GE(CountLevel(TAVO_LOG_ERROR), 4u);
}

TEST_F(TelRead, IsAckOnAListLongerThanTheTelegram) {
  // The list claims 0x100 bytes; only its first operand is there.
  TelPtr tel = TelFromBody({0x46, 0x00, 0x01, 0x00, 0x41, 0x01, 0x00, 0x04});
  WORD status = 0;
  EXPECT_FALSE(tel->IsAck(nullptr, &status, nullptr));
  EXPECT_EQ(status, 4);
  EXPECT_NE(LogText().find("CTavoTel::GetVOpBegin(): list of 256 bytes at 8 reaches past the end at 12"),
            std::string::npos);
}

// A telegram whose command 0x9700 carries a data block of the given bytes.
TelPtr TextTelegram(const Bytes& text, bool pad = true) {
  Bytes body{0x97, 0x00, BYTE(text.size() >> 8), BYTE(text.size())};
  body.insert(body.end(), text.begin(), text.end());
  if (pad && text.size() % 2) body.push_back(0);
  return TelFromBody(body);
}

TEST_F(TelRead, GetTxtEscapeModes) {
  struct Case {
    int mode;
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {1, {0x41, 0x40, 0x0D, 0x7C}, "A@40@0D@7C"},
      {0, {0x41, 0x40, 0x0D, 0x7C}, std::string("A@\r|")},
      {2, {0xC4}, "@C4"},
      {1, {0xC4}, "\xC4"},
      {1, {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80}, "@00@1F ~@7F\x80"},
      {2, {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF}, "@00@1F ~@7F@80@FF"},
      {3, {0x0D, 0x40}, "\r@"},
      {1, {}, ""},
  };
  for (const Case& c : cases) {
    TavoTelMgrGet()->SetEscapeMode(c.mode);
    TelPtr tel = TextTelegram(c.bytes);
    tel->StartRead();
    ASSERT_TRUE(tel->GetWord(nullptr));  // over the code, onto the length field
    char text[64];
    EXPECT_EQ(tel->GetTxt(text, sizeof text), c.bytes.size());
    EXPECT_EQ(std::string(text), c.text) << "mode " << c.mode;
    EXPECT_EQ(tel->ReadOffset(), tel->DataLength());

    tel->SetReadOffset(6);
    std::string whole;
    tel->GetTxt(whole);
    EXPECT_EQ(whole, c.text);
  }
  EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, "CTavoTel::GetTxt()"));
}

TEST_F(TelRead, GetTxtOddLengthAndPadByte) {
  // Pad 0 is dropped and the cursor ends after it.
  TelPtr padded = TextTelegram({'a', 'b', 'c'});
  padded->SetReadOffset(6);
  char text[16];
  EXPECT_EQ(padded->GetTxt(text, sizeof text), 3);
  EXPECT_EQ(std::string(text), "abc");
  EXPECT_EQ(padded->ReadOffset(), 12u);

  // A pad byte that is not 0 is read as text.
  TelPtr odd = TelFromBody({0x97, 0x00, 0x00, 0x03, 'a', 'b', 'c', 'd'});
  odd->SetReadOffset(6);
  EXPECT_EQ(odd->GetTxt(text, sizeof text), 3);
  EXPECT_EQ(std::string(text), "abcd");

  // Without a pad byte at the end of the telegram, the text ends with the telegram.
  TelPtr unpadded = TextTelegram({'a', 'b', 'c'}, false);
  unpadded->SetReadOffset(6);
  EXPECT_EQ(unpadded->GetTxt(text, sizeof text), 3);
  EXPECT_EQ(std::string(text), "abc");
  EXPECT_EQ(unpadded->ReadOffset(), 11u);
  EXPECT_EQ(CountLevel(TAVO_LOG_ERROR), 0u);
}

TEST_F(TelRead, GetTxtStopsAtTheBufferCapacity) {
  TelPtr tel = TextTelegram({'a', 0x01, 'b', 'c'});  // "a@01bc"
  struct Case {
    size_t capacity;
    std::string text;
  };
  for (const Case& c : {Case{7, "a@01bc"}, Case{6, "a@01b"}, Case{4, "a"}, Case{2, "a"}, Case{1, ""}}) {
    char text[8];
    std::memset(text, 'X', sizeof text);
    tel->SetReadOffset(6);
    EXPECT_EQ(tel->GetTxt(text, c.capacity), 4);
    EXPECT_EQ(std::string(text), c.text) << c.capacity;
    EXPECT_EQ(text[c.capacity], 'X') << "wrote past the capacity " << c.capacity;
    EXPECT_EQ(tel->ReadOffset(), 12u);  // the block is stepped over all the same
  }
  EXPECT_EQ(CountEntries(TAVO_LOG_ERROR, "CTavoTel::GetTxt(): text of 4 bytes cut to the 6 bytes of the buffer"), 1u);
  tel->SetReadOffset(6);
  EXPECT_EQ(tel->GetTxt(nullptr, 100), 4);  // no buffer: nothing written
}

TEST_F(TelRead, GetTxtLengthPastTheEndIsCut) {
  // The block claims 200 bytes; 3 are there.
  TelPtr tel = TelFromBody({0x97, 0x00, 0x00, 0xC8, 'x', 'y', 'z'});
  tel->SetReadOffset(6);
  char text[16];
  EXPECT_EQ(tel->GetTxt(text, sizeof text), 200);
  EXPECT_EQ(std::string(text), "xyz");
  EXPECT_EQ(tel->ReadOffset(), tel->DataLength());
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR,
                       "CTavoTel::GetTxt(): text of 200 bytes reaches past the end of the telegram (3 bytes left)"));

  // No length field at all.
  TelPtr bare = TelFromBody({0x97, 0x00, 0x00});
  bare->SetReadOffset(6);
  std::strcpy(text, "old");
  EXPECT_EQ(bare->GetTxt(text, sizeof text), 0);
  EXPECT_EQ(std::string(text), "");
}

TEST_F(TelRead, NestingStopsAtEightyLists) {
  // 81 nested lists, each claiming all bytes to the end.
  Bytes body;
  const int levels = TAVO_TEL_MAX_DEPTH + 1;
  for (int i = 0; i < levels; ++i) {
    const size_t rest = 4 * size_t(levels - i - 1) + 2 * size_t(levels - i);
    body.insert(body.end(), {0x46, 0x00, BYTE(rest >> 8), BYTE(rest)});
  }
  for (int i = 0; i < levels; ++i) body.insert(body.end(), {0x40, 0x02});
  TelPtr tel = TelFromBody(body);
  tel->StartRead();
  tel->GetWord(nullptr);
  for (int i = 0; i < TAVO_TEL_MAX_DEPTH; ++i) {
    ASSERT_TRUE(tel->GetVOpBegin()) << i;
    ASSERT_TRUE(tel->GetWord(nullptr));
  }
  EXPECT_FALSE(tel->GetVOpBegin());
  EXPECT_EQ(tel->Depth(), TAVO_TEL_MAX_DEPTH);
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "CTavoTel::GetVOpBegin(): more than 80 nested lists"));
}

TEST_F(TelRead, AReceivedTelegramIsReadOnlyToItsDataLength) {
  // Bytes after the data length (here: a stale value in a larger buffer) are not read.
  TelPtr tel(TavoCreateTel(1, 20));
  const BYTE bytes[] = {0, 0, 0, 0, 0x31, 0x03, 0x00, 0x05};
  tel->SetContent(bytes, sizeof bytes);
  tel->SetDataLength(7);
  WORD result = 0xAAAA;
  EXPECT_FALSE(tel->IsAck(&result, nullptr, nullptr));
  EXPECT_EQ(result, 0xAAAA);
  EXPECT_FALSE(tel->SetReadOffset(8));
  EXPECT_FALSE(tel->SetDataLength(25));
}

}  // namespace
