// Shared fixture of the compact-printer server tests: a fresh machine root, the
// telegram pool, request builders and the reply bytes of a receive handle.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/lumo58_mon.h"
#include "platform/test_root.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

using Bytes = std::vector<BYTE>;

struct TelDeleter {
  void operator()(CTavoTel* tel) const { FreeTel(tel); }
};
using TelPtr = std::unique_ptr<CTavoTel, TelDeleter>;

inline constexpr WORD kRead = 0;
inline constexpr WORD kWrite = 1;

class SlimTest : public ::testing::Test {
 protected:
  SlimTest() { TavoTelMgrInit(); }
  ~SlimTest() override { TavoTelMgrExit(); }

 public:

  // A request of `access` whose operands `fill` writes.
  static TelPtr Request(WORD access, const std::function<void(CTavoTel&)>& fill) {
    TelPtr tel(TavoCreateTel(access, 2200));
    fill(*tel);
    tel->PrepareToSend(0x11, 0x22);
    return tel;
  }
  static TelPtr ReadRequest(WORD code, WORD access = kRead) {
    TelPtr tel(TavoCreateTel(access, 16));
    const Bytes bytes{0, 0, 0x11, 0x22, BYTE(code >> 8), BYTE(code)};
    tel->SetContent(bytes.data(), bytes.size());
    return tel;
  }
  static TelPtr WriteLong(WORD code, DWORD value) {
    return Request(kWrite, [&](CTavoTel& t) { t.PutLCom(code, value); });
  }
  static TelPtr WriteWord(WORD code, WORD value) {
    return Request(kWrite, [&](CTavoTel& t) { t.PutWCom(code, value); });
  }

  // Sends and fetches the reply's operand bytes (after the header); `*result`
  // gets Send's result. Empty when no reply was filed.
  static Bytes Exchange(CLumo58Mon& engine, TelPtr request, WORD* result, LONG timeout = 2000) {
    DWORD handle = 0;
    *result = engine.Send(&handle, request.get(), timeout);
    if (handle == 0) return {};
    CTavoTel* reply = nullptr;
    bool more = true;
    EXPECT_EQ(engine.ReceiveResponse(handle, &reply, &more), 0);
    EXPECT_FALSE(more);
    TelPtr owned(reply);
    if (!reply) return {};
    return Bytes(reply->Buffer() + 4, reply->Buffer() + reply->DataLength());
  }

  protected:
  platform::TestRoot root_;
};

// The operand bytes of an acknowledgement of `code`.
inline Bytes Ack(WORD code) { return {0x41, 0x00, BYTE(code >> 8), BYTE(code)}; }
// The error list reply: 0x4600 {0x4101 r, 0x4102 code, 0x4103 extra, 0x4002}.
inline Bytes ErrorList(WORD result, WORD code, WORD extra) {
  return {0x46, 0x00, 0x00, 0x0E, 0x41, 0x01, BYTE(result >> 8), BYTE(result), 0x41, 0x02, BYTE(code >> 8),
          BYTE(code), 0x41, 0x03, BYTE(extra >> 8), BYTE(extra), 0x40, 0x02};
}
