// The device core's default answers and its behaviour script.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/test_root.h"
#include "sim/device_core.h"
#include "sim/telegram_bytes.h"

namespace {

using sim::Bytes;

// Hands telegrams to a DeviceCore and compares its replies as hex, without any transport. Request
// builds them from address 0 to device 5, so replies carry 05 00 in those places. Handlers,
// silence and script lines are then set on a core to show how they change the default answers.
Bytes Request(std::uint16_t code, bool write, const Bytes& data = {}) {
  return sim::TelegramBuilder(code, 0x00, 0x05, write).Raw(data).Build();
}

TEST(DeviceCoreTest, DefaultAnswersMatchWhatTheServerAccepts) {
  struct Case {
    const char* name;
    Bytes request;
    std::string reply;  // hex, empty: no answer
  } cases[] = {
      {"version", sim::TelegramBuilder(0x970C, 0, 5).Block("1").Build(), "90540500970C0004372E3130"},
      {"write", Request(0x1234, true, {0, 7}), "90770500410012 34"},
      {"read echoes", Request(0x0120, false, {0, 0}), "9077050001200000"},
      {"status list", Request(0x3601, false, {0, 2, 0x40, 2}), "907705003103 0000"},
      {"list final", Request(0x7601, false, {0, 2, 0x40, 2}), "905105007600 00024002"},
      {"alive ack", Request(0x4100, true, {0xA2, 0x00}), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new core for each case keeps counters and settings from carrying over.
    sim::DeviceCore core;
    auto replies = core.HandleRequest(c.request);
    std::string expected;
    // The table's blanks only help reading; ToHex writes none.
    for (char ch : c.reply)
      if (ch != ' ') expected += ch;
    if (expected.empty()) {
      EXPECT_TRUE(replies.empty());
    } else {
      ASSERT_EQ(replies.size(), 1u);
      EXPECT_EQ(sim::ToHex(replies[0]), expected);
    }
  }
  sim::DeviceCore core;
  // The acknowledgement gets no reply, so the counter is the only sign that it was recognised.
  core.HandleRequest(Request(0x4100, true, {0xA2, 0x00}));
  EXPECT_EQ(core.GetCounters().aliveAcks, 1);
}

TEST(DeviceCoreTest, HandlersComeFirstAndSilenceAnswersNothing) {
  sim::DeviceCore core;
  core.AddHandler([](const Bytes& request, std::vector<Bytes>* replies) {
    // Returning false leaves the request to the core's default answers.
    if (sim::CommandOf(request) != 0x0120) return false;
    replies->push_back(sim::TelegramBuilder(0x0120, 5, 0).Word(42).Build());
    return true;
  });
  auto replies = core.HandleRequest(Request(0x0120, false, {0, 0}));
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(sim::ToHex(replies[0]), "90770500012000" "2A");
  core.SetSilent(true);
  EXPECT_TRUE(core.HandleRequest(Request(0x0120, false, {0, 0})).empty());
  // The request met with silence is counted as well: one answered and one not make 2.
  EXPECT_EQ(core.GetCounters().requests, 2);
}

TEST(DeviceCoreTest, ScriptSetsSwitchesAndQueuesTelegrams) {
  platform::TestRoot root;
  const std::string path = root.path() + "/script.txt";
  {
    std::ofstream out(path);
    out << "# a device that answers late at one rate\n"
           "only-baud 38400\nwrong-check 2\ndelay 10\nversion 8.02\nalive\nsend 9054010501200000\n";
  }
  sim::DeviceCore core;
  std::string error;
  ASSERT_TRUE(core.LoadScript(path, &error)) << error;
  const auto b = core.GetBehaviour();
  EXPECT_EQ(b.onlyBaud, 38400u);
  EXPECT_EQ(b.wrongCheckBytes, 2);
  EXPECT_EQ(b.answerDelayMs, 10u);
  EXPECT_EQ(core.GetSoftwareVersion(), "8.02");
  // Telegrams come out in script order, the one from `alive` before the one from `send`; a third
  // take finds the queue empty.
  EXPECT_EQ(sim::ToHex(*core.TakeSpontaneous()), "906C0100A20000000000");
  EXPECT_EQ(sim::ToHex(*core.TakeSpontaneous()), "9054010501200000");
  EXPECT_FALSE(core.TakeSpontaneous());
  // The answer comes late.
  const auto start = std::chrono::steady_clock::now();
  // The delay is spent inside HandleRequest, so timing the call measures it.
  EXPECT_EQ(core.HandleRequest(Request(0x0120, false, {0, 0})).size(), 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));

  // The error must quote the refused line, so that a script's writer can find it.
  EXPECT_FALSE(core.ApplyScriptLine("silent maybe", &error));
  EXPECT_NE(error.find("silent maybe"), std::string::npos);
  // Five hex digits do not make whole bytes.
  EXPECT_FALSE(core.ApplyScriptLine("send 12345", &error));
  EXPECT_FALSE(core.ApplyScriptLine("frobnicate", &error));
}

}  // namespace
