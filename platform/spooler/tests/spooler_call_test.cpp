// The helpers around the spooler's client calls: the size negotiation against a
// call whose data grows between calls, and the reason texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/spooler_call.h"
#include "platform/winspool_types.h"

using namespace platform;

namespace {

// A call that needs needs[i] bytes at its i-th call (the last size from then on),
// and answers `failure` instead of the size shortage when that is not 0.
struct GrowingCall {
  std::vector<DWORD> needs;
  DWORD failure = 0;
  int calls = 0;
  DWORD last = 0;
  BOOL operator()(LPBYTE buffer, DWORD size, LPDWORD needed) {
    const DWORD need = needs[std::min<std::size_t>(static_cast<std::size_t>(calls), needs.size() - 1)];
    ++calls;
    *needed = last = need;
    if (failure != 0) {
      set_last_error(failure);
      return FALSE;
    }
    if (!buffer || size < need) {
      set_last_error(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    buffer[need - 1] = 0x5A;
    return TRUE;
  }
};

TEST(SpoolerCall, NegotiationFollowsTheSizeAsItGrowsAndGivesUpOnOtherFailures) {
  struct Case {
    const char* what;
    std::vector<DWORD> needs;
    DWORD failure;
    bool ok;
    int calls;
    DWORD error;
  } cases[] = {
      {"one size", {40}, 0, true, 2, 0},
      {"grows once between two calls", {40, 90}, 0, true, 3, 0},
      {"grows at every call", {40, 90, 200, 400, 800}, 0, false, 4, ERROR_INSUFFICIENT_BUFFER},
      {"another failure", {40}, ERROR_INVALID_PRINTER_NAME, false, 1, ERROR_INVALID_PRINTER_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BYTE> buf;
    GrowingCall call{c.needs, c.failure};
    EXPECT_EQ(negotiate_buffer(&buf, [&](LPBYTE b, DWORD cb, LPDWORD need) { return call(b, cb, need); }), c.ok);
    EXPECT_EQ(call.calls, c.calls);
    if (c.ok) {
      ASSERT_EQ(buf.size(), call.last);
      EXPECT_EQ(buf.back(), 0x5A);
    } else {
      EXPECT_EQ(last_error(), c.error);
    }
  }
}

TEST(SpoolerCall, ANeedThatDoesNotGrowEndsTheNegotiation) {
  // A call that claims a short buffer yet asks for no more than it had would loop.
  std::vector<BYTE> buf(16);
  int calls = 0;
  EXPECT_FALSE(negotiate_buffer(&buf, [&](LPBYTE, DWORD, LPDWORD need) {
    ++calls;
    *need = 16;
    set_last_error(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }));
  EXPECT_EQ(calls, 1);
}

TEST(SpoolerCall, ReasonsAreTheSpoolersWordsElseTheSystemsTextWithItsNumber) {
  EXPECT_EQ(spooler_error_text(ERROR_UNKNOWN_PRINT_MONITOR), "no such monitor (error 3000)");
  EXPECT_EQ(spooler_error_text(RPC_S_SERVER_UNAVAILABLE), "the spooler service is not available (error 1722)");
  EXPECT_EQ(spooler_error_text(ERROR_INVALID_HANDLE), "The handle is invalid (error 6)");
  EXPECT_EQ(spooler_error_text(987654), "unknown error (error 987654)");
  EXPECT_EQ(spooler_error_reason(ERROR_ACCESS_DENIED), "access denied");
}

}  // namespace
