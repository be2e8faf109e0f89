// Rule texts, the choice of a rule for a request and the answers each rule accepts.
#include <map>
#include <set>
#include <vector>

#include "channel/channel_rules.h"
#include "channel/channel_select.h"
#include "channel/response_rule.h"
#include "tel_test_support.h"

namespace {

using RespList = std::map<WORD, bool>;
constexpr bool T = true;
constexpr bool F = false;

struct ParseCase {
  const char* text;
  bool ok;
  WORD key;
  std::set<WORD> conditions;
  RespList list1;
  RespList list0;
};

TEST(ParseRuleTest, RuleTexts) {
  const ParseCase cases[] = {
      {"9630;9202?9630F:9630T|9631F", true, 0x9630, {0x9202}, {{0x9630, F}}, {{0x9630, T}, {0x9631, F}}},
      {"3601;3103F|3600F", true, 0x3601, {}, {}, {{0x3103, F}, {0x3600, F}}},
      // No colon: the response after "?" is dropped, both lists stay empty.
      {"1234;0001?0002F", true, 0x1234, {0x0001}, {}, {}},
      {"5605;0219&021A?5605F:5605T|5600F|5100F", true, 0x5605, {0x0219, 0x021A}, {{0x5605, F}},
       {{0x5605, T}, {0x5600, F}, {0x5100, F}}},
      // A four-character token takes the previous token's mark, final when there is none.
      {"7601;7601T|7600|7100F", true, 0x7601, {}, {}, {{0x7601, T}, {0x7600, T}, {0x7100, F}}},
      {"1111;2222|3333T", true, 0x1111, {}, {}, {{0x2222, F}, {0x3333, T}}},
      {"1111;1000?2000T|2001:3000F|3001", true, 0x1111, {0x1000}, {{0x2000, T}, {0x2001, T}},
       {{0x3000, F}, {0x3001, F}}},
      // Any mark but "T" is final.
      {"1111;2222X|3333t", true, 0x1111, {}, {}, {{0x2222, F}, {0x3333, F}}},
      // Runs of delimiters count as one; a leading delimiter is skipped.
      {";1111;;2222F||3333T", true, 0x1111, {}, {}, {{0x2222, F}, {0x3333, T}}},
      // ":" or ";" after a response in the condition state drop it; later ones go to list 0.
      {"1111;2222F:3333F", true, 0x1111, {}, {}, {{0x3333, F}}},
      // In list 0 only "|" and the end keep a token.
      {"1111;2222F|3333F&4444F", true, 0x1111, {}, {}, {{0x2222, F}, {0x4444, F}}},
      // A code added twice keeps its first mark.
      {"1111;2222T|2222F", true, 0x1111, {}, {}, {{0x2222, T}}},
      // Malformed: bad key, key not followed by ";", lower-case digits, wrong lengths.
      {"36G1;3103F|3600F", false, 0, {}, {}, {}},
      {"3601|3103F", false, 0, {}, {}, {}},
      {"3601", false, 0, {}, {}, {}},
      {"", false, 0, {}, {}, {}},
      {"36a1;3103F", false, 0, {}, {}, {}},
      {"3601;31F", false, 0x3601, {}, {}, {}},
      {"3601;3103FF", false, 0x3601, {}, {}, {}},
      {"3601;31033?3103F", false, 0x3601, {}, {}, {}},
      // What was added before the fault stays.
      {"3601;3103F|X103F|3600F", false, 0x3601, {}, {}, {{0x3103, F}}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    CTavoResponseBehaviourDesc rule;
    WORD key = 0;
    EXPECT_EQ(ParseRule(c.text, rule, key), c.ok);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(rule.Conditions(), c.conditions);
    EXPECT_EQ(rule.List(1), c.list1);
    EXPECT_EQ(rule.List(0), c.list0);
  }
}

TEST(ResponseBehaviourMgrTest, AddNeverReplaces) {
  CTavoResponseBehaviourMgr mgr;
  auto first = std::make_unique<CTavoResponseBehaviourDesc>();
  CTavoResponseBehaviourDesc* kept = first.get();
  EXPECT_TRUE(mgr.Add(0x1234, std::move(first)));
  EXPECT_FALSE(mgr.Add(0x1234, std::make_unique<CTavoResponseBehaviourDesc>()));
  EXPECT_EQ(mgr.Find(0x1234), kept);
  EXPECT_EQ(mgr.Find(0x1235), nullptr);
  EXPECT_EQ(mgr.Size(), 1u);
}

TEST(ChannelRulesTest, BuiltInRulesByChannel) {
  const std::vector<std::vector<uint32_t>> keys = {
      {0x3601, 0x3106, 0x9630, 0x7601, 0x7602, 0x7610, 0x6600, 0x6610}, {}, {0xD106}, {}, {0x7180}};
  for (int channel = 0; channel < 5; ++channel) {
    SCOPED_TRACE(channel);
    CTavoResponseBehaviourMgr mgr;
    AddChannelRules(channel, mgr);
    EXPECT_EQ(mgr.Size(), keys[channel].size());
    for (uint32_t key : keys[channel]) EXPECT_NE(mgr.Find(key), nullptr) << std::hex << key;
  }
  CTavoResponseBehaviourMgr mgr;
  AddChannelRules(0, mgr);
  EXPECT_NE(dynamic_cast<CTavoResponseBehaviourDescSV02*>(mgr.Find(0x7602)), nullptr);
  EXPECT_EQ(dynamic_cast<CTavoResponseBehaviourDescSV02*>(mgr.Find(0x7601)), nullptr);
}

// A channel's view: the built-in rules of channel 0 and a default rule.
class RuleMatchTest : public TelTest {
 protected:
  void SetUp() override {
    TelTest::SetUp();
    AddChannelRules(0, mgr_);
  }

  // The rule for the request, and what it answers for each reply in turn:
  // -1 no match, 0 final, 1 more to follow.
  std::vector<int> Run(CTavoTel* request, const std::vector<CTavoTel*>& replies) {
    CTavoResponseBehaviourDesc* rule = RuleForRequest(mgr_, default_, request);
    const WORD key = GetRequestKey(request);
    std::vector<int> out;
    for (CTavoTel* reply : replies) {
      bool more = true;
      out.push_back(rule->IsValidResponse(reply, more, key, request->addressWord) ? int(more) : -1);
    }
    return out;
  }

  CTavoResponseBehaviourMgr mgr_;
  CTavoResponseBehaviourDesc default_;
};

TEST_F(RuleMatchTest, ReadStatusRequestsRunUntilTheFinalAnswer) {
  auto request = List(0x7601, {});
  auto part = List(0x7601, {{0x7101, 1}});
  auto end = List(0x7600, {});
  auto abort = Word(0x7100, 5);
  auto other = List(0x7610, {});
  EXPECT_EQ(Run(request.get(), {part.get(), part.get(), end.get()}), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(Run(request.get(), {part.get(), abort.get(), other.get()}), (std::vector<int>{1, 0, -1}));
}

TEST_F(RuleMatchTest, ConditionCodesChooseTheList) {
  auto withCode = MakeTel(0, [](CTavoTel& t) {
    t.PutVComBegin(0x9630);
    t.PutLCom(0x9202, 7);
    t.PutVComEnd();
  });
  auto withoutCode = List(0x9630, {{0x9101, 1}});
  auto part = List(0x9630, {});
  auto end = List(0x9631, {});
  EXPECT_EQ(Run(withCode.get(), {part.get(), end.get()}), (std::vector<int>{0, -1}));
  EXPECT_EQ(Run(withoutCode.get(), {part.get(), end.get()}), (std::vector<int>{1, 0}));
  // The flag follows each request anew.
  EXPECT_EQ(Run(withCode.get(), {part.get()}), (std::vector<int>{0}));
}

TEST_F(RuleMatchTest, StatusOperandDecidesForTheStatusRequest) {
  auto request = List(0x7602, {});
  auto status = [&](std::initializer_list<std::pair<WORD, WORD>> ops) { return List(0x7602, ops); };
  struct Case {
    TelPtr reply;
    int expected;
  };
  Case cases[] = {
      {status({{0x7101, 0}}), 0}, {status({{0x7101, 1}}), 0}, {status({{0x7101, 2}}), 0},
      {status({{0x7101, 3}}), 1}, {status({{0x7101, 4}}), 1}, {status({{0x7101, 5}}), 1},
      {status({}), 1},            {List(0x7600, {{0x7101, 3}}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(request.get(), {c.reply.get()}), std::vector<int>{c.expected});
}

TEST_F(RuleMatchTest, DefaultRuleForARequestWithoutARule) {
  auto write = MakeTel(TAVOTEL_ACCESS_WRITE, [](CTavoTel& t) { t.PutLCom(0x1234, 1); });
  auto read = MakeTel(TAVOTEL_ACCESS_READ, [](CTavoTel& t) { t.PutLCom(0x1234, 1); });
  auto ackSame = Word(0x4100, 0x1234);
  auto ackOther = Word(0x4100, 0x4321);
  auto resultSame = Word(0x3103, 0x1234);
  auto quitSame = List(0x4600, {{0x4101, 0}, {0x4102, 0x1234}});
  auto quitNoWord = List(0x4600, {{0x4101, 3}});
  auto sameCommand = MakeTel(0, [](CTavoTel& t) { t.PutLCom(0x1234, 9); });
  auto otherCommand = MakeTel(0, [](CTavoTel& t) { t.PutLCom(0x1236, 9); });
  const std::vector<CTavoTel*> replies = {ackSame.get(),    ackOther.get(),    resultSame.get(), quitSame.get(),
                                          quitNoWord.get(), sameCommand.get(), otherCommand.get()};
  EXPECT_EQ(Run(write.get(), replies), (std::vector<int>{0, -1, 0, 0, -1, -1, -1}));
  EXPECT_EQ(Run(read.get(), replies), (std::vector<int>{0, -1, 0, 0, -1, 0, -1}));
  // The default rule holds only the last request's command.
  EXPECT_EQ(default_.List(0), (RespList{{0x1234, F}}));
}

TEST_F(RuleMatchTest, AWriteMatchesAListedAcknowledgement) {
  // A write of 0x3601 is answered by a 0x3103 whose word is another command.
  auto write = MakeTel(TAVOTEL_ACCESS_WRITE, [](CTavoTel& t) {
    t.PutVComBegin(0x3601);
    t.PutVComEnd();
  });
  auto result = Word(0x3103, 0x0001);
  auto unlisted = Word(0x4100, 0x0001);
  EXPECT_EQ(Run(write.get(), {result.get(), unlisted.get()}), (std::vector<int>{0, -1}));
}

}  // namespace
