// The telegram walker, the operand finder and the result reader, on well-formed
// replies and on replies whose lengths point past their end.
#include <gtest/gtest.h>

#include <vector>

#include "tavo_tel_parser.h"
#include "tel_test_support.h"

namespace {

using TelWalk = TelTest;

// Records the codes of a walk; stops at `stopAt` when given.
class Recorder : public CTavoTelParser {
 public:
  explicit Recorder(int stopAt = -1) : stopAt_(stopAt) {}
  void OnCommand(WORD code) override {
    codes.push_back(code);
    if (code == stopAt_) StopParsing();
  }
  std::vector<WORD> codes;

 private:
  int stopAt_;
};

// 0x4600 { 0x4101 = 5, 0x4601 { 0x0103 = 9 } }
const Bytes kNested = {0x46, 0x00, 0x00, 0x10, 0x41, 0x01, 0x00, 0x05, 0x46, 0x01,
                       0x00, 0x06, 0x01, 0x03, 0x00, 0x09, 0x40, 0x02, 0x40, 0x02};

TEST_F(TelWalk, CommandSequenceOverANestedList) {
  TelPtr tel = TelFromBody(kNested);
  Recorder walk;
  walk.Parse(tel.get());
  EXPECT_EQ(walk.codes, (std::vector<WORD>{0x4600, 0x4101, 0x4601, 0x0103, 0x4002, 0x4002}));
  EXPECT_EQ(tel->ReadOffset(), tel->DataLength());
  EXPECT_EQ(tel->Depth(), 0);

  Recorder stopping(0x0103);
  stopping.Parse(tel.get());
  EXPECT_EQ(stopping.codes, (std::vector<WORD>{0x4600, 0x4101, 0x4601, 0x0103}));

  // The same telegram built with the writing operations walks the same.
  TelPtr built(TavoCreateTel(1, 40));
  built->PutVComBegin(0x4600);
  built->PutWCom(0x4101, 5);
  built->PutSequenceBegin();
  built->PutWCom(0x0103, 9);
  built->PutVComEnd();
  built->PutVComEnd();
  built->PrepareToSend(0, 0);
  Recorder again;
  again.Parse(built.get());
  EXPECT_EQ(again.codes, walk.codes);
}

TEST_F(TelWalk, GetOpFindsTheLastOccurrence) {
  TelPtr tel = TelFromBody(kNested);
  CTavoTelGetOp op;
  SHORT value = -1;
  EXPECT_TRUE(op.GetOp(tel.get(), 0x0103, &value));
  EXPECT_EQ(value, 9);
  EXPECT_TRUE(op.GetOp(tel.get(), 0x4101, &value));
  EXPECT_EQ(value, 5);
  value = 77;
  EXPECT_FALSE(op.GetOp(tel.get(), 0x4105, &value));
  EXPECT_EQ(value, 77);
  // Found operands of another kind hand out 0.
  EXPECT_TRUE(op.GetOp(tel.get(), 0x4601, &value));
  EXPECT_EQ(value, 0);
  WORD unsignedValue = 0;
  EXPECT_TRUE(op.GetOp(tel.get(), 0x4600, &unsignedValue));
  EXPECT_EQ(unsignedValue, 0);

  TelPtr twice = TelFromBody({0x46, 0x00, 0x00, 0x0A, 0x71, 0x01, 0xFF, 0xFE, 0x71, 0x01, 0x00, 0x03, 0x40, 0x02});
  EXPECT_TRUE(op.GetOp(twice.get(), 0x7101, &value));
  EXPECT_EQ(value, 3);
  TelPtr negative = TelFromBody({0x46, 0x00, 0x00, 0x06, 0x71, 0x01, 0xFF, 0xFE, 0x40, 0x02});
  EXPECT_TRUE(op.GetOp(negative.get(), 0x7101, &value));
  EXPECT_EQ(value, -2);
}

TEST_F(TelWalk, ResultReaderAgainstIsAck) {
  struct Case {
    const char* name;
    Bytes body;
    bool ack;      // TavoTelGetResult
    int result;    // -1: left as it was
    bool isAck;    // CTavoTel::IsAck
  };
  const Case cases[] = {
      {"4100", {0x41, 0x00, 0x00, 0x03}, true, 3, true},
      {"3103", {0x31, 0x03, 0x00, 0x07}, true, 7, true},
      {"310F", {0x31, 0x0F, 0x00, 0x07}, false, -1, true},
      {"3600", {0x36, 0x00, 0x00, 0x06, 0x31, 0x04, 0x00, 0x07, 0x40, 0x02}, false, -1, false},
      {"4600 with 4102", {0x46, 0x00, 0x00, 0x0E, 0x41, 0x01, 0, 1, 0x97, 0x00, 0, 0, 0x41, 0x02, 0, 4, 0x40, 0x02},
       true, 4, false},
      {"4600 without 4102", {0x46, 0x00, 0x00, 0x06, 0x41, 0x01, 0x00, 0x01, 0x40, 0x02}, true, -1, false},
      {"4600 empty", {0x46, 0x00, 0x00, 0x02, 0x40, 0x02}, true, -1, false},
      {"other", {0x97, 0x0C, 0x00, 0x00}, false, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelPtr tel = TelFromBody(c.body);
    WORD result = 0xAAAA;
    EXPECT_EQ(TavoTelGetResult(tel.get(), &result), c.ack);
    EXPECT_EQ(result, c.result < 0 ? 0xAAAA : c.result);
    EXPECT_EQ(tel->IsAck(nullptr, nullptr, nullptr), c.isAck);
  }
}

TEST_F(TelWalk, TruncatedAndOverlongListsEndAtTheData) {
  struct Case {
    const char* name;
    Bytes body;
    std::vector<WORD> codes;
  };
  const Case cases[] = {
      // The outer list claims 0x40 bytes; the data ends after the inner list.
      {"outer too long", {0x46, 0x00, 0x00, 0x40, 0x46, 0x01, 0x00, 0x02, 0x40, 0x02}, {0x4600, 0x4601, 0x4002}},
      // The inner list claims more than its outer list holds: cut to the outer end.
      {"inner beyond outer",
       {0x46, 0x00, 0x00, 0x08, 0x46, 0x01, 0x00, 0x20, 0x41, 0x01, 0x00, 0x01, 0x41, 0x02, 0x00, 0x02},
       {0x4600, 0x4601, 0x4101}},
      // A value cut by the end of the data.
      {"cut value", {0x46, 0x00, 0x00, 0x06, 0x41, 0x01, 0x00}, {0x4600, 0x4101}},
      // An odd byte left over in the list.
      {"odd rest", {0x46, 0x00, 0x00, 0x03, 0x40, 0x02, 0x41}, {0x4600, 0x4002}},
      // No length field.
      {"no length", {0x46, 0x00, 0x00}, {0x4600}},
      {"no command", {0x46}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelPtr tel = TelFromBody(c.body);
    Recorder walk;
    walk.Parse(tel.get());
    EXPECT_EQ(walk.codes, c.codes);
    EXPECT_LE(tel->ReadOffset(), tel->DataLength());
    WORD result = 0;
    TavoTelGetResult(tel.get(), &result);
    CTavoTelGetOp op;
    SHORT value = 0;
    op.GetOp(tel.get(), 0x4102, &value);
  }
  EXPECT_GT(CountLevel(TAVO_LOG_ERROR), 0u);
}

TEST_F(TelWalk, InvalidTypesAreReportedAndSteppedOver) {
  EXPECT_EQ(CTavoTelParser::GetCmdType(0x4101), 1);
  EXPECT_EQ(CTavoTelParser::GetCmdType(0x4600), 4);
  EXPECT_EQ(CTavoTelParser::GetCmdType(0x9703), 5);
  EXPECT_EQ(CTavoTelParser::GetCmdType(0x2300), 3);
  EXPECT_EQ(CTavoTelParser::GetCmdType(0x0400), -1);
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "CTavoTelParser::GetCmdType(): unknown TavoNet command 1024"));

  // The invalid code is stepped over as a bare code; the walk goes on after it.
  TelPtr tel = TelFromBody({0x46, 0x00, 0x00, 0x08, 0x45, 0x00, 0x41, 0x01, 0x00, 0x01, 0x40, 0x02});
  Recorder walk;
  walk.Parse(tel.get());
  EXPECT_EQ(walk.codes, (std::vector<WORD>{0x4600, 0x4500, 0x4101, 0x4002}));
}

TEST_F(TelWalk, DeepNestingEndsTheWalk) {
  Bytes body;
  const int levels = 100;
  for (int i = 0; i < levels; ++i) {
    const size_t rest = 4 * size_t(levels - i - 1) + 2 * size_t(levels - i);
    body.insert(body.end(), {0x46, 0x00, BYTE(rest >> 8), BYTE(rest)});
  }
  for (int i = 0; i < levels; ++i) body.insert(body.end(), {0x40, 0x02});
  TelPtr tel = TelFromBody(body);
  Recorder walk;
  walk.Parse(tel.get());
  EXPECT_EQ(walk.codes.size(), size_t(TAVO_TEL_MAX_DEPTH) + 1);  // the command and 80 nested list codes
  EXPECT_TRUE(HasEntry(TAVO_LOG_ERROR, "CTavoTel::GetVOpBegin(): more than 80 nested lists"));
  // The result reader steps over the nested lists without entering them.
  WORD result = 0xAAAA;
  EXPECT_TRUE(TavoTelGetResult(tel.get(), &result));
  EXPECT_EQ(result, 0xAAAA);
}

}  // namespace

// Whether a request's operands end within the request and within their lists.
TEST_F(TelWalk, OperandsFitTheirTelegramAndTheirLists) {
  struct Case {
    const char* what;
    Bytes body;  // after the four header bytes
    bool fits;
  } cases[] = {
      {"a nested request", kNested, true},
      {"a value command", {0x01, 0x20, 0x00, 0x05}, true},
      {"a data block with its pad byte", {0x97, 0x03, 0x00, 0x03, 'A', 'B', 'C', 0x00}, true},
      {"an odd block without its pad byte at the end", {0x97, 0x03, 0x00, 0x03, 'A', 'B', 'C'}, true},
      {"bytes after the command", {0x01, 0x20, 0x00, 0x05, 0xFF}, true},
      {"an invalid type ends the check", {0x46, 0x00, 0x00, 0x04, 0x04, 0x00, 0xFF, 0xFF}, true},
      {"no command code", {}, false},
      {"half a command code", {0x01}, false},
      {"a value cut short", {0x01, 0x20, 0x00}, false},
      {"a six-byte value cut short", {0x03, 0x20, 0, 0, 0, 0, 0}, false},
      {"a block longer than the telegram", {0x97, 0x03, 0x00, 0x09, 'A', 'B'}, false},
      {"a block without its length", {0x97, 0x03, 0x00}, false},
      {"a list longer than the telegram", {0x46, 0x00, 0x00, 0x40, 0x41, 0x01, 0x00, 0x05, 0x40, 0x02}, false},
      // The inner list claims 8 bytes where its outer list has 6 left.
      {"an inner list past its outer list",
       {0x46, 0x00, 0x00, 0x08, 0x46, 0x01, 0x00, 0x08, 0x01, 0x03, 0x00, 0x09, 0x40, 0x02, 0x40, 0x02},
       false},
      {"an operand past its list's end", {0x46, 0x00, 0x00, 0x02, 0x41, 0x01, 0x00, 0x05}, false},
  };
  for (const Case& c : cases) {
    TelPtr tel = TelFromBody(c.body);
    ASSERT_TRUE(tel) << c.what;
    EXPECT_EQ(TavoTelOperandsFit(tel.get()), c.fits) << c.what;
  }
  EXPECT_FALSE(TavoTelOperandsFit(nullptr));
}
