// Channel selection by request or response code, and the key of a request.
#include "channel/channel_select.h"
#include "tel_test_support.h"

namespace {

using ChannelSelectTest = TelTest;

// SelectChannel gives 0x5605 channel 1, 0xD106 channel 2 and 0x970C channel 3; the other plain
// codes here go to 0. An acknowledgement 0x4100, a quit list 0x4600 and a 0x3103 are looked
// through to the code they refer to, so that they land on the channel of that request.
TEST_F(ChannelSelectTest, SelectChannelByCode) {
  struct Case {
    const char* what;
    TelPtr tel;
    int channel;
  };
  // Not every wrapper is looked through: 0x3103 with word 0x970C gives 3, but the list 0x3600
  // holding 0x5605 stays on 0.
  Case cases[] = {
      {"0x5605", List(0x5605, {{0x5101, 0}}), 1},
      {"0xD106", Word(0xD106, 1), 2},
      {"0x970C", MakeTel(0, [](CTavoTel& t) { t.PutTCom(0x970C, "1", 0); }), 3},
      {"0x9630", List(0x9630, {}), 0},
      {"0x9703", MakeTel(0, [](CTavoTel& t) { t.PutTCom(0x9703, "ABC", 0); }), 0},
      {"0x7180", Word(0x7180, 0), 0},
      {"0xA200", MakeTel(0, [](CTavoTel& t) { t.PutLCom(0xA200, 0); }), 0},
      {"0xC000", MakeTel(0, [](CTavoTel& t) { t.PutVComBegin(0xC600); t.PutVComEnd(); }), 0},
      {"0x4100 acknowledging 0x5605", Word(0x4100, 0x5605), 1},
      {"0x4600 with 0x4102=0xD106", List(0x4600, {{0x4101, 0}, {0x4102, 0xD106}}), 2},
      {"0x4600 without 0x4102", List(0x4600, {{0x4101, 5}}), 0},
      {"0x3103 with word 0x970C", Word(0x3103, 0x970C), 3},
      {"0x3103 with word 0x9630", Word(0x3103, 0x9630), 0},
      {"0x310F with word 0x5605 (no acknowledgement here)", Word(0x310F, 0x5605), 0},
      {"0x3600 holding 0x5605", List(0x3600, {{0x5605, 1}}), 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SelectChannel(c.tel.get()), c.channel);
  }
  // A telegram without a command goes to channel 0.
  TelPtr empty(CreateTel(nullptr, nullptr, 0, 10));
  EXPECT_EQ(SelectChannel(empty.get()), 0);
}

// For a 0x3603 list the key is the first entry whose code is not 0x3103; if there is none it is
// 0x3103, and an empty list gives its own code. Other commands are their own key.
TEST_F(ChannelSelectTest, RequestKey) {
  struct Case {
    const char* what;
    TelPtr tel;
    WORD key;
  };
  Case cases[] = {
      {"list [0x3103, 0x5605]", MakeTel(0, [](CTavoTel& t) {
         t.PutVComBegin(0x3603);
         t.PutWCom(0x3103, 0);
         // The nested list counts by its own code 0x5605; the 0x5101 inside it is not considered.
         t.PutVComBegin(0x5605);
         t.PutWCom(0x5101, 2);
         t.PutVComEnd();
         t.PutVComEnd();
       }),
       0x5605},
      {"list [0x3103]", List(0x3603, {{0x3103, 0}}), 0x3103},
      {"list [0x3103, 0x3103, 0x7180]", List(0x3603, {{0x3103, 0}, {0x3103, 1}, {0x7180, 0}}), 0x7180},
      {"empty list", List(0x3603, {}), 0x3603},
      {"0x7601", List(0x7601, {}), 0x7601},
      {"0x1234", MakeTel(0, [](CTavoTel& t) { t.PutLCom(0x1234, 0); }), 0x1234},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GetRequestKey(c.tel.get()), c.key);
  }
}

TEST_F(ChannelSelectTest, RequestKeyOfATruncatedList) {
  // A list whose length field claims more than the telegram holds is read up to its end.
  TelPtr tel(CreateTel(nullptr, nullptr, 0, 20));
  const BYTE bytes[] = {0x90, 0x51, 1, 2, 0x36, 0x03, 0x00, 0x40, 0x31, 0x03, 0x00, 0x00};
  ASSERT_TRUE(tel->SetContent(bytes, sizeof bytes));
  // The content ends after one 0x3103 entry, so the key equals that of a complete list with this
  // single entry.
  EXPECT_EQ(GetRequestKey(tel.get()), 0x3103);
}

}  // namespace
