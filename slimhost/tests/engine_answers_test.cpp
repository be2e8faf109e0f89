// The engine's reading of printer answers on a scripted port: broken, long and
// random answers, on the serial line (byte by byte) and on USB (one block).
#include <deque>
#include <random>
#include <set>

#include "common/slim_errors.h"
#include "slim_test_support.h"

namespace {

// A port whose answers come from a script: each Write queues the next answer.
class ScriptedPort : public CLumo58Serial {
 public:
  explicit ScriptedPort(bool usb) { usb_ = usb; }
  std::deque<Bytes> answers;
  Bytes input;  // what the engine may read now

  WORD Init() override {
    fileHandle_ = 0x1234;
    return 0;
  }
  DWORD Write(const BYTE*, DWORD count, DWORD, WORD* result) override {
    *result = 0;
    if (!answers.empty()) {
      input.insert(input.end(), answers.front().begin(), answers.front().end());
      answers.pop_front();
    }
    return count;
  }
  DWORD Read(BYTE* buffer, DWORD count, DWORD, WORD* result) override {
    if (input.empty()) {
      *result = usb_ ? SLIM_ERR_IO : SLIM_ERR_TIMEOUT;
      return 0;
    }
    const DWORD n = usb_ ? std::min<DWORD>(count, DWORD(input.size())) : std::min<DWORD>(count, 1);
    std::copy(input.begin(), input.begin() + n, buffer);
    input.erase(input.begin(), input.begin() + n);
    *result = 0;
    return n;
  }
  WORD Purge() override { input.clear(); return 0; }
  WORD Exit() override { return 0; }
  WORD Set(int, LONG) override { return 0; }
  WORD GetBaudRate(DWORD* rate) override { *rate = 115200; return 0; }
};

class EngineAnswersTest : public SlimTest {
 protected:
  void Make(bool usb) {
    auto port = std::make_unique<ScriptedPort>(usb);
    port_ = port.get();
    engine_ = std::make_unique<CLumo58Mon>(Lumo58DeviceInfo{"P1", usb ? 2 : 1, 3, {}}, std::move(port));
    ASSERT_EQ(engine_->Init(), 0);
  }
  // Reads the printer state with the answers given for the start-up poll and
  // the two status queries (start-up's and the state read's own).
  WORD State(const Bytes& pollAnswer, const Bytes& statusAnswer, Bytes* reply = nullptr) {
    port_->answers = {pollAnswer, statusAnswer, statusAnswer};
    WORD r = 0;
    Bytes got = Exchange(*engine_, ReadRequest(0x3203), &r, 500);
    if (reply) *reply = got;
    return r;
  }
  ScriptedPort* port_ = nullptr;
  std::unique_ptr<CLumo58Mon> engine_;
};

TEST_F(EngineAnswersTest, SerialStatusAnswers) {
  struct Case {
    Bytes status;
    WORD result;
    BYTE state;
  } cases[] = {
      {{'K', 0x01, 0x17}, 0, 2},
      {{'K', 0x04, 0x17}, 0, 3},
      {{'K', 0x40, 0x17}, 0, 0},
      {{'K', 0x01}, SLIM_ERR_TIMEOUT, 0},  // no ETB: the wait for it ends the read
      {{'Q', 0x17}, SLIM_ERR_ANSWER, 0},
  };
  for (const Case& c : cases) {
    Make(false);
    Bytes reply;
    EXPECT_EQ(State({0x17}, c.status, &reply), c.result);
    if (c.result == 0) {
      EXPECT_EQ(reply, (Bytes{0x32, 0x03, 0x00, 0x03, 0x00, c.state}));
    } else {
      EXPECT_TRUE(reply.empty());
    }
  }
}

TEST_F(EngineAnswersTest, OverlongAnswersAreCutAndReadToTheirEnd) {
  Make(false);
  Bytes longStatus{'K', 0x04};
  longStatus.insert(longStatus.end(), 40, 0x01);
  longStatus.push_back(0x17);
  EXPECT_EQ(State({0x17}, longStatus), 0);
  // The excess was read on to ETB, nothing is left over for the next answer.
  EXPECT_TRUE(port_->input.empty());
  Bytes longVersion{'G'};
  longVersion.insert(longVersion.end(), 500, 'v');
  longVersion.push_back(0x17);
  port_->answers = {longVersion};
  WORD r = 1;
  EXPECT_FALSE(Exchange(*engine_, ReadRequest(0x970C), &r).empty());
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(port_->input.empty());
}

TEST_F(EngineAnswersTest, UsbBlocks) {
  struct Case {
    Bytes block;
    WORD result;
  } cases[] = {
      {{0x17, 0x00, 0x00}, 0},
      {{'K', 0x40, 0x17}, 0},
      {{0x00, 'K', 0x40, 0x17, 0x17}, 0},
      {{'K', 0x40}, SLIM_ERR_ANSWER},
      {{'G', 'x'}, SLIM_ERR_ANSWER},
      {{'q', 0x17}, SLIM_ERR_ANSWER},
  };
  for (const Case& c : cases) {
    Make(true);
    // USB start-up: three reset frames, a poll and a status query; then the
    // state read's own status query.
    port_->answers = {{}, {}, {}, {0x17}, c.block, c.block};
    WORD r = 1;
    Exchange(*engine_, ReadRequest(0x3203), &r, 500);
    EXPECT_EQ(r, c.result);
  }
  Make(true);
  port_->answers = {{}, {}, {}, {0x17}, {0x17}, {0x17}};
  WORD r = 1;
  Exchange(*engine_, ReadRequest(0x3203), &r, 500);
  EXPECT_EQ(r, 0);
  // No answer at all on USB is the port's failure.
  EXPECT_EQ(State({}, {}), SLIM_ERR_IO);
}

// The results an exchange may end with when the printer's answers are garbage.
const std::set<WORD> kResults = {SLIM_OK, SLIM_ERR_IO, SLIM_ERR_TIMEOUT, SLIM_ERR_PORT, SLIM_ERR_ANSWER};

TEST_F(EngineAnswersTest, RandomAnswersAreHandledSafely) {
  std::mt19937 random(20261217);
  const BYTE interesting[] = {0x17, 'K', 'G', 'x', 'y', 'z', 0x15, 0x00, 0x40, 0x01, 0x04};
  auto randomAnswer = [&] {
    Bytes answer(random() % 150);
    for (BYTE& b : answer) b = (random() % 2) ? interesting[random() % sizeof interesting] : BYTE(random());
    // Now and then cut short.
    if (!answer.empty() && random() % 4 == 0) answer.resize(random() % answer.size());
    return answer;
  };
  for (bool usb : {false, true}) {
    Make(usb);
    // A good start-up first, so that every round reaches the printer's answers.
    State({0x17}, {'K', 0x40, 0x17});
    if (usb) port_->answers = {{}, {}, {}, {0x17}, {'K', 0x40, 0x17}, {'K', 0x40, 0x17}};
    WORD r = 0;
    Exchange(*engine_, ReadRequest(0xA204), &r, 500);
    for (int round = 0; round < 400; ++round) {
      port_->input.clear();
      port_->answers.clear();
      for (int i = 0; i < 8; ++i) port_->answers.push_back(randomAnswer());
      const WORD codes[] = {0x3203, 0x970C, 0x02AE, 0xA206};
      const WORD code = codes[round % 4];
      SCOPED_TRACE(testing::Message() << (usb ? "usb" : "serial") << " round " << round << " code " << std::hex << code);
      // Every exchange ends with one of the engine's results; a failed one files
      // nothing, a read answers its value under its code, a write its
      // acknowledgement or its error list.
      const bool read = code == 0x3203 || code == 0x970C;
      const Bytes reply = read ? Exchange(*engine_, ReadRequest(code), &r, 100)
                               : Exchange(*engine_, WriteLong(code, code == 0xA206 ? 0x1234 : DWORD(random())), &r, 30);
      EXPECT_TRUE(kResults.count(r)) << r;
      if (r != 0) {
        EXPECT_TRUE(reply.empty());
      } else if (read) {
        ASSERT_GE(reply.size(), 2u);
        EXPECT_EQ(reply[0] << 8 | reply[1], code);
      } else {
        const bool errors = reply.size() == ErrorList(0, code, 0).size() && reply[0] == 0x46 &&
                            (reply[10] << 8 | reply[11]) == code;
        EXPECT_TRUE(reply == Ack(code) || errors) << testing::PrintToString(reply);
      }
    }
    // Whatever came before, the next good answers are read right.
    port_->input.clear();
    EXPECT_EQ(State({0x17}, {'K', 0x40, 0x17}), 0);
    engine_->Exit();
  }
}

}  // namespace
