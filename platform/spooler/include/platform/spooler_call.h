// What a caller of the spooler's client calls needs around each call: the size
// negotiation of the calls that fill a buffer, and the reason for a failure as a
// text a person can read.
#pragma once
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/wintypes.h"

namespace platform {

// Runs `call(buffer, size, &needed)` until the buffer is large enough for it: a
// first call with the buffer as it is (none when empty), then up to three more
// with the size the last one asked for, as the data may grow between two calls.
// True once a call succeeds (the answer in *buf); false on any other failure,
// with the reason in the last error.
template <typename Call>
bool negotiate_buffer(std::vector<BYTE>* buf, Call call) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD needed = 0;
    if (call(buf->empty() ? nullptr : buf->data(), static_cast<DWORD>(buf->size()), &needed)) return true;
    if (last_error() != ERROR_INSUFFICIENT_BUFFER || needed <= buf->size()) return false;
    buf->assign(needed, 0);
  }
  return false;
}

// Why a spooler call failed: the spooler's own words for the numbers its calls
// answer, else the system's text for the number (without a closing full stop),
// else "unknown error".
std::string spooler_error_reason(DWORD error);

// The reason with its number: "no such monitor (error 3000)".
std::string spooler_error_text(DWORD error);

// A job's state in words, from its status bits: "queued" when none of the
// spooler's own bits is set, else the set ones joined by commas ("paused",
// "error", "deleting", "spooling", "printing", "restart").
std::string job_status_words(DWORD status);

}  // namespace platform
