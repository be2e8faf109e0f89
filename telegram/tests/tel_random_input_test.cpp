// Random and truncated input, from a fixed seed: byte strings fed to the COM
// string reader, the hex text reader, the acknowledgement and result readers,
// the walkers and the text reader. Telegrams are held in buffers of exactly their
// size and texts are read into buffers of exactly their capacity, so that the
// address sanitizer sees any access past either. The pool must end with as many
// telegrams as it started with.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tavo_tel_converter.h"
#include "tavo_tel_parser.h"
#include "tel_test_support.h"

namespace {

using Rng = std::mt19937;

constexpr char kTavoHexChars[] = "0123456789ABCDEF";

int Pick(Rng& rng, int n) { return int(rng() % unsigned(n)); }
bool Chance(Rng& rng, int percent) { return Pick(rng, 100) < percent; }

void PutWordTo(Bytes& out, unsigned w) {
  out.push_back(BYTE(w >> 8));
  out.push_back(BYTE(w));
}

// One operand with its data. Lengths are mostly right and sometimes not.
void AddOperand(Rng& rng, Bytes& out, int depth) {
  static constexpr WORD kKnown[] = {0x4101, 0x4102, 0x4103, 0x4105, 0x3102, 0x3104, 0x4002, 0x4601, 0x9701};
  WORD code;
  if (Chance(rng, 40)) {
    code = kKnown[Pick(rng, std::size(kKnown))];
  } else {
    code = WORD((rng() & 0xF8FF) | (unsigned(Pick(rng, 8)) << 8));
  }
  PutWordTo(out, code);
  switch ((code >> 8) & 7) {
    case 1: case 2: case 3:
      for (int i = 0; i < 2 * ((code >> 8) & 7); ++i) out.push_back(BYTE(rng()));
      break;
    case 6: {
      Bytes inner;
      const int n = depth > 6 ? 0 : Pick(rng, 4);
      for (int i = 0; i < n; ++i) AddOperand(rng, inner, depth + 1);
      PutWordTo(inner, 0x4002);
      PutWordTo(out, Chance(rng, 85) ? unsigned(inner.size()) : rng());
      out.insert(out.end(), inner.begin(), inner.end());
      break;
    }
    case 7: {
      const int len = Pick(rng, 12);
      PutWordTo(out, Chance(rng, 90) ? unsigned(len) : rng() & 0x3F);
      for (int i = 0; i < len; ++i) out.push_back(Chance(rng, 20) ? BYTE(Pick(rng, 0x20)) : BYTE(rng()));
      if (len % 2 && Chance(rng, 80)) out.push_back(0);
      break;
    }
    default: break;
  }
}

// A telegram's bytes from byte 0: the header and a body that is a reply, a deep
// list, or noise; sometimes cut short.
Bytes RandomTelegram(Rng& rng) {
  Bytes t;
  for (int i = 0; i < 4; ++i) t.push_back(BYTE(rng()));
  const int kind = Pick(rng, 10);
  if (kind < 6) {
    static constexpr WORD kCommands[] = {0x4600, 0x3600, 0x4601, 0x3103, 0x310F, 0x4100, 0x9703, 0x970C};
    const WORD command = kCommands[Pick(rng, std::size(kCommands))];
    if (((command >> 8) & 7) == 6) {
      Bytes list;
      PutWordTo(list, command);
      Bytes inner;
      for (int i = Pick(rng, 6); i > 0; --i) AddOperand(rng, inner, 1);
      PutWordTo(inner, 0x4002);
      PutWordTo(list, Chance(rng, 85) ? unsigned(inner.size()) : rng());
      list.insert(list.end(), inner.begin(), inner.end());
      t.insert(t.end(), list.begin(), list.end());
    } else {
      Bytes body;
      AddOperand(rng, body, 1);
      body[0] = BYTE(command >> 8);
      body[1] = BYTE(command);
      if (((command >> 8) & 7) == 1) body.resize(4, 0);
      t.insert(t.end(), body.begin(), body.end());
    }
  } else if (kind < 8) {
    // Lists nested deeper than the telegram can follow.
    const int levels = 70 + Pick(rng, 30);
    for (int i = 0; i < levels; ++i) {
      PutWordTo(t, 0x4600);
      PutWordTo(t, Chance(rng, 90) ? unsigned(6 * (levels - i) - 4) : rng());
    }
    for (int i = 0; i < levels; ++i) PutWordTo(t, 0x4002);
  } else {
    for (int i = Pick(rng, 40); i > 0; --i) t.push_back(BYTE(rng()));
  }
  if (Chance(rng, 35)) t.resize(size_t(Pick(rng, int(t.size()) + 1)));
  return t;
}

class Recorder : public CTavoTelParser {
 public:
  void OnCommand(WORD code) override {
    last = code;
    if (++calls > 100000) StopParsing();
  }
  WORD last = 0;
  int calls = 0;
};

// Runs every reader over the telegram; none may leave its readable bytes.
void ReadEverything(CTavoTel* tel, Rng& rng) {
  const size_t end = tel->ReadableEnd();
  // Readers start at byte 4 even when the telegram is shorter; they read nothing there.
  const size_t cursorEnd = std::max<size_t>(end, TAVO_TEL_HEADER_SIZE);
  WORD result = 0, status = 0, extra = 0;
  tel->IsAck(&result, &status, &extra);
  tel->IsAck(nullptr, nullptr, nullptr);
  EXPECT_LE(tel->ReadOffset(), cursorEnd);

  Recorder walk;
  walk.Parse(tel);
  EXPECT_LT(walk.calls, 100000);
  EXPECT_LE(tel->ReadOffset(), cursorEnd);

  CTavoTelGetOp op;
  SHORT value = 0;
  op.GetOp(tel, walk.last, &value);
  op.GetOp(tel, 0x4102, &value);
  TavoTelGetResult(tel, &result);

  // Text and skipping from a few places, into buffers of exactly their capacity.
  for (int i = 0; i < 3 && end > 0; ++i) {
    tel->StartRead();
    ASSERT_TRUE(tel->SetReadOffset(size_t(Pick(rng, int(end) + 1))));
    const size_t capacity = size_t(Pick(rng, 12));
    std::vector<char> text(capacity);
    tel->GetTxt(capacity ? text.data() : nullptr, capacity);
    if (capacity) {
      EXPECT_NE(std::find(text.begin(), text.end(), '\0'), text.end());
    }
    EXPECT_LE(tel->ReadOffset(), cursorEnd);

    tel->SetReadOffset(size_t(Pick(rng, int(end) + 1)));
    for (int steps = 0; tel->ReadOffset() < tel->ReadLimit(); ++steps) {
      ASSERT_LT(steps, 70000) << "no progress";
      const size_t before = tel->ReadOffset();
      if (Chance(rng, 20)) {
        tel->GetVOpBegin();
      } else {
        tel->SkipCom();
      }
      if (tel->ReadOffset() == before) break;  // a list that could not be entered
    }
    EXPECT_LE(tel->ReadOffset(), cursorEnd);
  }
  WORD word;
  BYTE b2, b3;
  tel->GetHeader(&word, &b2, &b3);
  TavoLogTel(tel);
}

// A COM string of the bytes, with a C value that is mostly right.
std::string ComString(Rng& rng, const Bytes& bytes, unsigned* count) {
  *count = unsigned(bytes.size());
  if (Chance(rng, 25)) *count += unsigned(1 + Pick(rng, 8));
  if (Chance(rng, 5)) *count = rng() & 0xFFFF;
  std::string s = platform::format("C%uA%u", *count, unsigned(rng() & 0xFFFF));
  if (Chance(rng, 5)) s = "X" + std::to_string(rng()) + s;
  s.push_back('\0');
  s.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (Chance(rng, 10)) s.resize(size_t(Pick(rng, int(s.size()) + 1)));
  return s;
}

TEST(TelRandomInput, NoReadOrWriteLeavesItsBuffer) {
  platform::TestRoot root;
  platform::create_directories("C:\\logs");
  TavoTelMgrInit();
  // Entries are formatted and written for the first inputs only, to keep it quick.
  TavoLogOpen("Random", TAVO_LOG_TRACE, true, false, "C:\\logs\\");
  const size_t startCount = TavoTelMgrGet()->GetCount();

  Rng rng(20261216);
  constexpr int kRounds = 5000;
  for (int round = 0; round < kRounds && !testing::Test::HasFatalFailure(); ++round) {
    if (round == 100) TavoLogClose();
    TavoTelMgrGet()->SetEscapeMode(Pick(rng, 3));
    const Bytes bytes = RandomTelegram(rng);

    // 1. A telegram in a buffer of exactly its size.
    if (bytes.size() >= 4) {
      TelPtr exact(TavoCreateTel(1, WORD(bytes.size() - 4)));
      ASSERT_TRUE(exact);
      ASSERT_TRUE(exact->SetContent(bytes.data(), bytes.size()));
      ReadEverything(exact.get(), rng);

      // Its hex text and COM string give the same bytes back.
      TavoBuffer hex;
      ASSERT_EQ(CTavoTelConverter::TavoTelToAscii(exact.get(), &hex, nullptr), 0);
      if (Chance(rng, 30) && hex.length > 0) hex.data[Pick(rng, hex.length)] = BYTE(rng());
      CTavoTel* fromHex = nullptr;
      if (CTavoTelConverter::AsciiToTavoTel(&hex, &fromHex) == 0) {
        TelPtr owned(fromHex);
        ReadEverything(owned.get(), rng);
      } else {
        EXPECT_EQ(fromHex, nullptr);
      }
      FreeTelText(&hex);

      platform::Bstr str;
      ASSERT_EQ(TavoTelToBstr(exact.get(), str.put()), 0);
      CTavoTel* back = nullptr;
      ASSERT_EQ(BstrToTavoTel(str.get(), &back), bytes.size() ? 0 : TAVO_ERR_INVALID_STRING);
      TelPtr owned(back);
      if (owned) {
        EXPECT_EQ(TelBytes(*owned), bytes);
      }
    }

    // 2. The same bytes as a COM string from another process.
    unsigned count = 0;
    const std::string s = ComString(rng, bytes, &count);
    platform::Bstr str = platform::Bstr::from_bytes(s);
    CTavoTel* raw = nullptr;
    const WORD rc = BstrToTavoTel(str.get(), &raw);
    TelPtr tel(raw);
    if (rc == 0) {
      ASSERT_TRUE(tel);
      EXPECT_LE(tel->DataLength(), s.size());
      ReadEverything(tel.get(), rng);
    } else {
      EXPECT_FALSE(tel);
    }

    // 3. Hex text of random characters and lengths.
    std::string text;
    for (int i = Pick(rng, 30); i > 0; --i)
      text.push_back(Chance(rng, 95) ? kTavoHexChars[Pick(rng, 16)] : char(rng()));
    std::vector<BYTE> textBytes(text.begin(), text.end());
    TavoBuffer record;
    record.data = textBytes.data();
    record.size = record.length = WORD(textBytes.size());
    CTavoTel* fromText = nullptr;
    if (CTavoTelConverter::AsciiToTavoTel(&record, &fromText) == 0) {
      TelPtr owned(fromText);
      EXPECT_EQ(owned->DataLength(), text.size() / 2);
      ReadEverything(owned.get(), rng);
    }
  }
  EXPECT_EQ(TavoTelMgrGet()->GetCount(), startCount);
  TavoTelMgrExit();
}

}  // namespace
