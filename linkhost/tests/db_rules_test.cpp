// The database rules of channel 1, built after a probe of the device. The device
// is a scripted fake that records every call.
#include <deque>
#include <string>
#include <vector>

#include "channel/channel_rules.h"
#include "channel/channel_select.h"
#include "tavo_tel_parser.h"
#include "tel_test_support.h"

namespace {

// Stands in for the device while BuildDbRules sends its probe, and writes each call into a list
// that the tests compare in full, order included. A test sets the send result and the answer
// first, then runs the build and looks at the calls and at the rules in the manager. The rules sit
// under the key 0x56050000 plus a row number, and the probe's answer decides which conditions some
// rows get. The last test uses the built rules to look up requests.
class FakeProbeDevice : public CTavoRuleProbeDevice {
 public:
  // The telegram belongs to the fake until Receive hands it out, so one scripted answer serves a
  // single Receive; a second call would give null.
  struct Answer {
    WORD result;  // Receive's result
    TelPtr tel;   // may be null
    bool more;
  };

  CTavoTel* CreateTel(WORD addressWord, WORD dataSize) override {
    // Recorded before the check, so a refused creation still appears in the list.
    calls.push_back("CreateTel");
    if (outOfTelegrams) return nullptr;
    return ::CreateTel(nullptr, "Dev", addressWord, dataSize);
  }
  // The request is freed inside Send without an entry, so a "FreeTel" in the list means that the
  // code under test gave back the answer.
  void FreeTel(CTavoTel* tel) override {
    calls.push_back("FreeTel");
    ::FreeTel(tel);
  }
  // Takes over the telegram whether the result is success or failure, so the caller must not free
  // it after a failed send. Everything the tests want to know about it has to be read before it is
  // freed here.
  WORD Send(int* channel, CTavoTel* tel, LONG timeout) override {
    *channel = SelectChannel(tel);
    calls.push_back("Send " + std::to_string(*channel) + " " + std::to_string(timeout));
    sentAccessWord = tel->addressWord;
    // Starts at -1, so the comparison with 0 holds just when GetOp really delivered a zero.
    SHORT value = -1;
    CTavoTelGetOp getOp;
    sentProbe = GetRequestKey(tel) == 0x0103 && getOp.GetOp(tel, 0x0103, &value) && value == 0;
    ::FreeTel(tel);  // the channel keeps it; here it is done with
    return sendResult;
  }
  // Passes the answer on to the caller, who has to free it. The pointer is null when the script
  // has no telegram.
  WORD Receive(int channel, CTavoTel** tel, bool* more, LONG timeout) override {
    calls.push_back("Receive " + std::to_string(channel) + " " + std::to_string(timeout));
    *tel = answer.tel.release();
    *more = answer.more;
    return answer.result;
  }
  WORD AbortChannel(int channel) override {
    calls.push_back("Abort " + std::to_string(channel));
    return 0;
  }

  bool outOfTelegrams = false;
  WORD sendResult = 0;
  // Without a script, Receive reports result 1 and no telegram, the same values as the "no answer
  // in time" case below.
  Answer answer{1, nullptr, false};
  std::vector<std::string> calls;
  WORD sentAccessWord = 0xFFFF;
  bool sentProbe = false;
};

class DbRulesTest : public TelTest {};

// A 0x0103 value of 0, alone or inside a list, gives rows 0, 11 and 12 the single condition
// 0x0219. A value of 1, or an answer without 0x0103, adds 0x021A.
TEST_F(DbRulesTest, ProbeAnswerChoosesTheConditionSets) {
  struct Case {
    const char* what;
    // A function and not a finished telegram: the telegram is made when its case runs and then
    // moves into the fake.
    std::function<TelPtr()> answer;
    bool shortRows;
  };
  const Case cases[] = {
      {"0x0103 = 0", [] { return Word(0x0103, 0); }, true},
      {"0x0103 = 1", [] { return Word(0x0103, 1); }, false},
      {"0x0103 = 0 inside a list", [] { return List(0x4600, {{0x4101, 0}, {0x0103, 0}}); }, true},
      {"quit without 0x0103", [] { return List(0x4600, {{0x4101, 7}}); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProbeDevice device;
    device.answer = {0, c.answer(), false};
    CTavoResponseBehaviourMgr mgr;
    ASSERT_TRUE(BuildDbRules(device, mgr));
    EXPECT_TRUE(device.sentProbe);
    EXPECT_EQ(device.sentAccessWord, TAVOTEL_ACCESS_READ);
    // A final answer released the channel: no abort, which could hit another client.
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"CreateTel", "Send 0 -1", "Receive 0 20000", "FreeTel"}));
    ASSERT_EQ(mgr.Size(), 18u);
    for (int row : {0, 11, 12}) {
      const std::set<WORD> expected =
          c.shortRows ? std::set<WORD>{0x0219} : std::set<WORD>{0x0219, 0x021A};
      EXPECT_EQ(mgr.Find(0x56050000u + row)->Conditions(), expected) << row;
    }
    // Rows 15 and 17 have the same conditions whatever the probe answered. Row 17 is the last of
    // the 18, so the key for row 18 finds nothing.
    EXPECT_EQ(mgr.Find(0x56050000u + 15)->Conditions(), (std::set<WORD>{0x9213, 0x9214}));
    EXPECT_EQ(mgr.Find(0x56050000u + 17)->Conditions(), (std::set<WORD>{0x02C8}));
    EXPECT_EQ(mgr.Find(0x56050000u + 18), nullptr);
  }
}

TEST_F(DbRulesTest, TheProbeNeverLeavesItsChannelHeld) {
  struct Case {
    const char* what;
    WORD sendResult;
    WORD receiveResult;
    bool withAnswer;
    bool more;
    bool built;
    std::vector<std::string> calls;
  };
  // A channel still in use after Receive must be aborted, after a timeout as well as when more
  // telegrams are announced. In the second case the first telegram is enough to build the rules,
  // and it is freed after the abort. A failed send leaves nothing to abort.
  const Case cases[] = {
      {"no answer in time", 0, 1, false, false, false,
       {"CreateTel", "Send 0 -1", "Receive 0 20000", "Abort 0"}},
      {"answer with more to follow", 0, 0, true, true, true,
       {"CreateTel", "Send 0 -1", "Receive 0 20000", "Abort 0", "FreeTel"}},
      {"send failed: the channel is free already", 105, 0, false, false, false, {"CreateTel", "Send 0 -1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProbeDevice device;
    device.sendResult = c.sendResult;
    device.answer = {c.receiveResult, c.withAnswer ? Word(0x0103, 1) : nullptr, c.more};
    CTavoResponseBehaviourMgr mgr;
    EXPECT_EQ(BuildDbRules(device, mgr), c.built);
    EXPECT_EQ(device.calls, c.calls);
    // A failed build leaves the manager empty, not partly filled.
    EXPECT_EQ(mgr.Size(), c.built ? 18u : 0u);
  }
  FakeProbeDevice empty;
  // Without a telegram nothing is sent, so there is no channel to abort either.
  empty.outOfTelegrams = true;
  CTavoResponseBehaviourMgr mgr;
  EXPECT_FALSE(BuildDbRules(empty, mgr));
  EXPECT_EQ(empty.calls, (std::vector<std::string>{"CreateTel"}));
}

TEST_F(DbRulesTest, DatabaseRequestsFindTheirRule) {
  FakeProbeDevice device;
  // With a value of 1, row 0 requires both 0x0219 and 0x021A, which the two requests below rely
  // on.
  device.answer = {0, Word(0x0103, 1), false};
  CTavoResponseBehaviourMgr mgr;
  ASSERT_TRUE(BuildDbRules(device, mgr));
  CTavoResponseBehaviourDesc defaultRule;

  // The rule key is the command 0x5605 in the upper word and the 0x5101 value in the lower one, so
  // table 0 leads to 0x56050000.
  auto withCodes = MakeTel(0, [](CTavoTel& t) {
    t.PutVComBegin(0x5605);
    t.PutWCom(0x5101, 0);
    t.PutLCom(0x0219, 1);
    t.PutLCom(0x021A, 2);
    t.PutVComEnd();
  });
  auto oneCode = MakeTel(0, [](CTavoTel& t) {
    t.PutVComBegin(0x5605);
    t.PutWCom(0x5101, 0);
    t.PutLCom(0x0219, 1);
    t.PutVComEnd();
  });
  auto noTable = List(0x5605, {});
  auto unknownTable = List(0x5605, {{0x5101, 40}});

  CTavoResponseBehaviourDesc* rule = RuleForRequest(mgr, defaultRule, withCodes.get());
  EXPECT_EQ(rule, mgr.Find(0x56050000u));
  EXPECT_TRUE(rule->ConditionFlag());
  EXPECT_EQ(rule->ActiveList(), (std::map<WORD, bool>{{0x5605, false}}));

  // The lookup returns the same rule object as before but sets its flag and active list anew for
  // this request. 0x021A is missing, so the flag turns false and the list grows to three entries.
  // Results of one lookup have to be checked before the next.
  rule = RuleForRequest(mgr, defaultRule, oneCode.get());
  EXPECT_EQ(rule, mgr.Find(0x56050000u));
  EXPECT_FALSE(rule->ConditionFlag());
  EXPECT_EQ(rule->ActiveList(), (std::map<WORD, bool>{{0x5605, true}, {0x5600, false}, {0x5100, false}}));

  // Without a 0x5101 value there is no row to look for; the default rule is used and gets the
  // request's command in its list.
  EXPECT_EQ(RuleForRequest(mgr, defaultRule, noTable.get()), &defaultRule);
  EXPECT_EQ(defaultRule.List(0), (std::map<WORD, bool>{{0x5605, false}}));
  // Table 40 lies beyond the 18 rows, so this request falls back to the default rule too.
  EXPECT_EQ(RuleForRequest(mgr, defaultRule, unknownTable.get()), &defaultRule);
}

}  // namespace
