// Writing and framing telegrams: the byte layout, the room tests at the buffer's
// end, nested lists, the header and the send event.
#include <gtest/gtest.h>

#include "tel_test_support.h"

namespace {

using TelWrite = TelTest;

// The first four bytes are the header: 0xD0 is 0x80 plus the address bit 0x40 plus link 2 shifted
// left by three (0x10), 0x54 is the letter T, and 5 and 7 are the arguments of PrepareToSend.
// Code, length, text and a pad byte follow.
TEST_F(TelWrite, FramedTextTelegramByteForByte) {
  TelPtr tel(TavoCreateTel(1, 20));
  ASSERT_TRUE(tel);
  EXPECT_EQ(tel->linkByte, 2);
  ASSERT_EQ(tel->PutTCom(0x9703, "ABC", 0), 0);
  tel->PrepareToSend(5, 7);
  EXPECT_EQ(TelBytes(*tel), (Bytes{0xD0, 0x54, 0x05, 0x07, 0x97, 0x03, 0x00, 0x03, 0x41, 0x42, 0x43, 0x00}));
  // The length counts the header too: 4 header bytes, 2 code, 2 length, 3 text and 1 pad make 12.
  EXPECT_EQ(tel->DataLength(), 12);
  EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, "CTavoTel::PrepareToSend() 97"));
  EXPECT_TRUE(HasEntry(TAVO_LOG_DEBUG, "CTavoTel::PutTCom(38659,...) ..."));

  WORD word = 0;
  BYTE b2 = 0, b3 = 0;
  tel->GetHeader(&word, &b2, &b3);
  EXPECT_EQ(word, 0xD054);
  EXPECT_EQ(b2, 5);
  EXPECT_EQ(b3, 7);

  // A new header replaces bytes 0 to 3 only, high byte of the word first; the length stays as it
  // was.
  tel->SetHeader(0x1234, 9, 8);
  EXPECT_EQ(Bytes(tel->Buffer(), tel->Buffer() + 4), (Bytes{0x12, 0x34, 9, 8}));
  EXPECT_EQ(tel->DataLength(), 12);
}

// The expected byte is 0x80 plus the link shifted left by three, with 0x40 set when the lowest
// address bit is 1, so 0x8000 leaves it clear. Link 9 sets 0x40 by itself (0x80 + 0x48 = 0xC8),
// which is why link 7 with address 3 and link 15 with address 0 both give 0xF8.
TEST_F(TelWrite, FlagByteFromLinkByteAndAddressBit) {
  struct Case {
    BYTE link;
    WORD address;
    BYTE flag;
  };
  for (const Case& c : {Case{2, 1, 0xD0}, Case{2, 0, 0x90}, Case{2, 0x8000, 0x90}, Case{9, 0, 0xC8},
                        Case{0, 0, 0x80}, Case{7, 3, 0xF8}, Case{15, 0, 0xF8}, Case{8, 1, 0xC0}}) {
    TelPtr tel(TavoCreateTel(c.address, 4));
    tel->linkByte = c.link;
    tel->PutWCom(0x4100, 0);
    tel->PrepareToSend(0, 0);
    EXPECT_EQ(tel->Buffer()[0], c.flag) << "link " << int(c.link) << " address " << c.address;
  }
}

TEST_F(TelWrite, SubFunctionLetterByCommandType) {
  // Type 4 and 5 have no letter: byte 1 becomes 0, and the framing reports it.
  const std::pair<WORD, BYTE> cases[] = {{0x1000, 'q'}, {0x3103, 'w'}, {0x0201, 'l'}, {0x2300, 'e'},
                                         {0x4600, 'Q'}, {0x9703, 'T'}, {0x0400, 0},   {0x0500, 0}};
  // Each code is written with PutWCom, so the letter can only follow from the code, not from the
  // kind of operand written.
  for (const auto& [code, letter] : cases) {
    TelPtr tel(TavoCreateTel(0, 8));
    tel->PutWCom(code, 0);
    tel->PrepareToSend(1, 2);
    EXPECT_EQ(tel->Buffer()[1], letter) << std::hex << code;
    EXPECT_EQ(tel->Buffer()[2], 1);
    EXPECT_EQ(tel->Buffer()[3], 2);
  }
  EXPECT_EQ(CountEntries(TAVO_LOG_ERROR, "CTavoTel::PrepareToSend(): unknown sub function"), 2u);
}

TEST_F(TelWrite, NestedListsAndTheirLengths) {
  TelPtr tel(TavoCreateTel(1, 40));
  ASSERT_EQ(tel->PutVComBegin(0x4600), 0);
  ASSERT_EQ(tel->PutWCom(0x4101, 1), 0);
  ASSERT_EQ(tel->PutVComEnd(), 0);
  // The list length counts what comes after the length field, end code included: 4 bytes of word
  // operand and 2 of end code make 6. The header is still 0 because PrepareToSend has not run.
  EXPECT_EQ(WrittenBytes(*tel), (Bytes{0, 0, 0, 0, 0x46, 0x00, 0x00, 0x06, 0x41, 0x01, 0x00, 0x01, 0x40, 0x02}));

  // A sequence inside a list, with a long and a text operand.
  TelPtr seq(TavoCreateTel(1, 40));
  seq->PutVComBegin(0x4600);
  seq->PutSequenceBegin();
  seq->PutLCom(0x0201, 0x01020304);
  seq->PutTCom(0x0701, "xyz", 0);
  seq->PutVComEnd();
  seq->PutVComEnd();
  // The inner list holds 6 bytes for the long, 8 for the padded text and 2 for its end code: 0x10.
  // The outer one adds the inner code and length (4) and its own end code (2): 0x16.
  EXPECT_EQ(WrittenBytes(*seq), (Bytes{0, 0, 0, 0, 0x46, 0x00, 0x00, 0x16, 0x46, 0x01, 0x00, 0x10, 0x02, 0x01, 1,
                                       2,    3,    4,    0x07, 0x01, 0x00, 0x03, 'x',  'y',  'z',  0,    0x40,
                                       0x02, 0x40, 0x02}));
  EXPECT_EQ(seq->Depth(), 0);
  EXPECT_FALSE(HasEntry(TAVO_LOG_DEBUG, "CTavoTel::PutVComEnd(): V-cmd with count = 2 created"));
}

TEST_F(TelWrite, EmptyListHasLengthTwoAndIsReported) {
  TelPtr tel(TavoCreateTel(1, 10));
  tel->PutVComBegin(0x4600);
  tel->PutVComEnd();
  EXPECT_EQ(WrittenBytes(*tel), (Bytes{0, 0, 0, 0, 0x46, 0x00, 0x00, 0x02, 0x40, 0x02}));
  EXPECT_EQ(CountEntries(TAVO_LOG_DEBUG, "CTavoTel::PutVComEnd(): V-cmd with count = 2 created"), 1u);
  EXPECT_NE(LogText().find("CTavoTel::PutVComEnd(): V-cmd with count = 2 created; Link-Nr.0"), std::string::npos);
}

TEST_F(TelWrite, TextOperandsTakeTheirLengthAndPad) {
  TelPtr tel(TavoCreateTel(1, 30));
  // A length of 0 makes PutTCom measure the string itself. Two bytes of text need no pad; three
  // get one, which the length field does not count.
  tel->PutTCom(0x9701, "AB", 0);
  tel->PutTCom(0x9702, "ABC", 0);
  const BYTE raw[] = {0, 'x', 0};
  tel->PutTCom(0x9703, raw, 3);  // embedded NULs with an explicit length
  EXPECT_EQ(WrittenBytes(*tel), (Bytes{0, 0, 0, 0, 0x97, 0x01, 0, 2, 'A', 'B', 0x97, 0x02, 0, 3, 'A', 'B', 'C', 0,
                                       0x97, 0x03, 0, 3, 0, 'x', 0, 0}));
}

// The room tests by operation and nesting depth: the smallest data size that
// takes the operand; one byte less refuses it and leaves the telegram unchanged.
TEST_F(TelWrite, RoomTestsAtTheEndOfTheBuffer) {
  enum Op { kText4, kWord, kLong, kListEnd };
  struct Case {
    Op op;
    int depth;
    WORD smallestSize;
  };
  // The sizes leave out the header and pin the thresholds, which lie above the bytes written: a
  // word takes 4 bytes but needs size 5, and inside a list it ends at byte 8 but needs size 13.
  const Case cases[] = {
      {kText4, 0, 9},  {kWord, 0, 5},  {kLong, 0, 7},                    // 4 bytes of text end exactly at 8: refused
      {kText4, 1, 15}, {kWord, 1, 13}, {kLong, 1, 15}, {kListEnd, 1, 9},  // room for the open list's end code
  };
  auto apply = [](CTavoTel& tel, Op op) -> WORD {
    switch (op) {
      case kText4: return tel.PutTCom(0x9700, "ABCD", 0);
      case kWord: return tel.PutWCom(0x4101, 7);
      case kLong: return tel.PutLCom(0x0201, 7);
      case kListEnd: return tel.PutVComEnd();
    }
    return 0;
  };
  for (const Case& c : cases) {
    for (WORD size : {WORD(c.smallestSize - 1), c.smallestSize}) {
      TelPtr tel(TavoCreateTel(1, size));
      if (c.depth == 1) {
        ASSERT_EQ(tel->PutVComBegin(0x4600), 0);
      }
      // Taken after the list is opened, so a refused list end must also leave the length field of
      // that list untouched.
      const Bytes before = WrittenBytes(*tel);
      const WORD rc = apply(*tel, c.op);
      SCOPED_TRACE(testing::Message() << "op " << c.op << " depth " << c.depth << " size " << size);
      if (size < c.smallestSize) {
        EXPECT_EQ(rc, TAVO_ERR_TEL_FULL);
        EXPECT_EQ(WrittenBytes(*tel), before);
      } else {
        EXPECT_EQ(rc, 0);
        EXPECT_LE(tel->WriteOffset(), tel->BufferSize());
      }
    }
  }
}

TEST_F(TelWrite, OddTextMayEndExactlyAtTheBufferEndWithItsPad) {
  // The pad byte is not counted: 3 bytes of text plus pad fill the last byte.
  TelPtr tel(TavoCreateTel(1, 8));
  EXPECT_EQ(tel->PutTCom(0x9700, "ABC", 0), 0);
  EXPECT_EQ(tel->WriteOffset(), tel->BufferSize());
}

TEST_F(TelWrite, ListsAreBoundedByRoomAndDepth) {
  // Size 3 gives a buffer of 7 bytes, one short of the header plus the code and length of a list.
  TelPtr small(TavoCreateTel(1, 3));
  EXPECT_EQ(small->PutVComBegin(0x4600), TAVO_ERR_TEL_FULL);
  EXPECT_EQ(small->WriteOffset(), 4u);

  TelPtr noList(TavoCreateTel(1, 10));
  // There is room here, and the return code is the same as for a full buffer; only the log entry
  // tells the two apart.
  EXPECT_EQ(noList->PutVComEnd(), TAVO_ERR_TEL_FULL);
  EXPECT_EQ(noList->WriteOffset(), 4u);
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "CTavoTel::PutVComEnd(): no open list"));

  // 80 lists take 320 bytes to open and 160 to close, so with 1000 bytes it is the depth limit
  // that refuses the next one.
  TelPtr deep(TavoCreateTel(1, 1000));
  for (int i = 0; i < TAVO_TEL_MAX_DEPTH; ++i) ASSERT_EQ(deep->PutVComBegin(0x4600), 0);
  const size_t at = deep->WriteOffset();
  EXPECT_EQ(deep->PutVComBegin(0x4600), TAVO_ERR_TEL_FULL);
  EXPECT_EQ(deep->WriteOffset(), at);
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "CTavoTel::PutVComBegin(): more than 80 nested lists"));
  for (int i = 0; i < TAVO_TEL_MAX_DEPTH; ++i) ASSERT_EQ(deep->PutVComEnd(), 0);
}

TEST_F(TelWrite, SendEventIsCreatedOnceAndSignals) {
  TelPtr tel(TavoCreateTel(1, 4));
  EXPECT_FALSE(tel->PostSendEvent());
  tel->CreateSendEvent();
  CTavoEvent* event = tel->SendEvent();
  ASSERT_NE(event, nullptr);
  // A second call must keep the first event, or a thread already waiting on it would never be
  // woken.
  tel->CreateSendEvent();
  EXPECT_EQ(tel->SendEvent(), event);
  EXPECT_TRUE(HasEntry(TAVO_LOG_NORMAL, "CTavoTel::CreateSendEvent(): send event already created!"));
  EXPECT_EQ(event->Wait(0), 1);  // unsignalled at first
  EXPECT_TRUE(tel->PostSendEvent());
  EXPECT_EQ(event->Wait(0), 0);
  EXPECT_EQ(event->Wait(0), 1);  // auto-reset
}

TEST_F(TelWrite, NoBufferWritesNothing) {
  CTavoTel bare;  // like an event telegram or a queue marker
  EXPECT_EQ(bare.PutWCom(0x4101, 1), TAVO_ERR_TEL_FULL);
  EXPECT_EQ(bare.PutTCom(0x9700, "A", 0), TAVO_ERR_TEL_FULL);
  EXPECT_EQ(bare.PutVComBegin(0x4600), TAVO_ERR_TEL_FULL);
  bare.PrepareToSend(1, 2);
  bare.SetHeader(1, 2, 3);
  // Starts at 1 to show that GetHeader stores 0 when there is no buffer; the null pointers show
  // that single parts can be left out.
  WORD word = 1;
  bare.GetHeader(&word, nullptr, nullptr);
  EXPECT_EQ(word, 0);
  EXPECT_EQ(bare.eventCode, -1);
}

}  // namespace
