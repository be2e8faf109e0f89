// The engine's exchanges with the printer: writing a frame, reading its answer
// (one byte at a time on a serial line, one block on USB), and the short
// exchanges built on them.
//
// Debugging aid: at log level TRACE with the error log's message boxes on
// ([DEBUG] ShowError = 1) each write and each answer's first read is shown in a
// Yes/No box before and after the step; No ends the running operation with 1.

#include "common/slim_errors.h"
#include "common/slim_log.h"
#include "engine/lumo58_mon.h"
#include "platform/notifier.h"

namespace {
// Bytes after the first one of an answer follow at once; each gets this long.
constexpr DWORD kNextByteMs = 5;
constexpr DWORD kUsbBlock = 100;
constexpr BYTE kStatus = 'K';
constexpr BYTE kVersion = 'G';
constexpr BYTE kBusy = 'z';
constexpr size_t kVersionCapacity = 127;  // 128 bytes with the terminator

bool IsErrorAnswer(BYTE b) { return b == 'x' || b == 'y' || b == 'z' || b == LUMO58_NAK; }

constexpr const char* kBeforeWrite = "TRACE Lumo58: VOR SENDEN";
constexpr const char* kAfterWrite = "TRACE Lumo58: NACH SENDEN";
constexpr const char* kBeforeRead = "TRACE Lumo58: VOR LESEN";
constexpr const char* kAfterRead = "TRACE Lumo58: NACH LESEN";

// Shows the step in a trace box when those are on; false when it was answered No.
bool TraceBoxAllows(const char* caption, const std::string& text) {
  const CTavoErrorLog* log = TavoLogGet();
  if (!log || log->GetLevel() != TAVO_LOG_TRACE || !TavoLogGetShowError()) return true;
  return platform::message_box(caption, text, platform::MB_YESNO) != platform::IDNO;
}
}  // namespace

WORD CLumo58Mon::CheckTimeout(WORD result) const {
  if (result != SLIM_OK) return result;
  return timeout_ <= 0 ? SLIM_ERR_TIMEOUT : SLIM_OK;
}

WORD CLumo58Mon::WriteFrame(const Lumo58Frame& frame, const char* operation, bool pixelData) {
  const std::string bytes = pixelData ? Lumo58PixelFrameText(frame.data(), frame.size())
                                      : Lumo58FrameText(frame.data(), frame.size());
  const std::string text =
      platform::format("CLumo58Mon::%-16s: HOST -> %s:%s", operation, device_.name.c_str(), bytes.c_str());
  if (!TraceBoxAllows(kBeforeWrite, text)) return SLIM_ERR_IO;
  WORD r = SLIM_OK;
  const DWORD written = port_->Write(frame.data(), static_cast<DWORD>(frame.size()),
                                     static_cast<DWORD>(timeout_), &r);
  if (r == SLIM_OK && written != frame.size()) r = SLIM_ERR_PORT;
  const std::string done = platform::format("%s, success=%d", text.c_str(), r == SLIM_OK);
  SLIM_DEBUG("%s", done.c_str());
  if (!TraceBoxAllows(kAfterWrite, done)) return SLIM_ERR_IO;
  return r;
}

WORD CLumo58Mon::Poll(BYTE* firstByte) {
  WORD r = WriteFrame(Lumo58PollFrame(), "Poll()");
  r = CheckTimeout(r);
  if (r == SLIM_OK) r = ReadETB(firstByte);
  return CheckTimeout(r);
}

WORD CLumo58Mon::PollWithin(DWORD timeout) {
  const LONG saved = timeout_;
  timeout_ = static_cast<LONG>(timeout);
  const WORD r = Poll(nullptr);
  timeout_ = saved;
  return r;
}

WORD CLumo58Mon::GetLumo58State() {
  statusArea_.fill(0);
  WORD r = WriteFrame(Lumo58StatusFrame(), "GetLumo58State()");
  r = CheckTimeout(r);
  if (r == SLIM_OK) r = ReadETB();
  return r;
}

WORD CLumo58Mon::EndTel() {
  SLIM_DEBUG("CLumo58Mon::EndTel()        : timeout=%d", static_cast<int>(timeout_));
  WORD r = WriteFrame(Lumo58EndOfImageFrame(), "EndTel()");
  r = CheckTimeout(r);
  if (r == SLIM_OK) r = ReadETB();
  return r;
}

WORD CLumo58Mon::WriteOffset() {
  WORD r = WriteFrame(Lumo58OffsetsFrame(offsetA_, offsetB_), "WriteOffset()");
  r = CheckTimeout(r);
  if (r == SLIM_OK) r = ReadETB();
  return r;
}

WORD CLumo58Mon::WaitWhileBusy(WORD result) {
  if (result != SLIM_OK) return result;
  for (;;) {
    // Bounded by the request's time-out, however often the printer answers busy.
    if (platform::tick_ms() >= deadline_) return SLIM_ERR_TIMEOUT;
    WORD r = CheckTimeout(SLIM_OK);
    if (r != SLIM_OK) return r;
    BYTE first = 0;
    r = Poll(&first);
    if (first != kBusy) return r;
    platform::sleep_ms(10);
  }
}

WORD CLumo58Mon::ReadETB(BYTE* firstByte) {
  return port_->IsUsb() ? ReadETBUsb() : ReadETBSerial(firstByte);
}

WORD CLumo58Mon::ReadETBSerial(BYTE* firstByte) {
  if (firstByte) *firstByte = 0;
  BYTE b = 0;
  WORD r = SLIM_OK;
  if (!TraceBoxAllows(kBeforeRead, platform::format("CLumo58Mon::ReadETB(),SERIAL: %s -> HOST, timeout=%d",
                                                    device_.name.c_str(), static_cast<int>(timeout_)))) {
    return SLIM_ERR_IO;
  }
  // A read that ends without a byte is never taken as an answer.
  if (port_->Read(&b, 1, static_cast<DWORD>(timeout_), &r) != 1) return r != SLIM_OK ? r : SLIM_ERR_ANSWER;
  const std::string got = platform::format("CLumo58Mon::ReadETB(),SERIAL: %s -> HOST:{0x%x}, success=1, timeout=%d",
                                           device_.name.c_str(), b, static_cast<int>(timeout_));
  SLIM_DEBUG("%s", got.c_str());
  if (!TraceBoxAllows(kAfterRead, got)) return SLIM_ERR_IO;
  // Reads the rest of an answer up to its ETB; `keep` stores each byte.
  auto readOn = [&](auto keep, const char* name) {
    for (;;) {
      BYTE next = 0;
      WORD rr = SLIM_OK;
      if (port_->Read(&next, 1, kNextByteMs, &rr) != 1) return rr != SLIM_OK ? rr : SLIM_ERR_ANSWER;
      SLIM_DEBUG("CLumo58Mon::ReadETB()       : %s -> HOST (%s):{0x%x}, success=1", device_.name.c_str(), name, next);
      if (!keep(next)) return SLIM_OK;
    }
  };
  if (b == LUMO58_ETB) return SLIM_OK;
  if (b == kStatus) {
    statusArea_.fill(0);
    size_t count = 0;
    r = readOn([&](BYTE c) {
      if (count < statusArea_.size()) statusArea_[count++] = c;  // excess dropped
      return c != LUMO58_ETB;
    }, "LUMO58ERR_STAT_K");
    if (firstByte) *firstByte = LUMO58_ETB;
    return r;
  }
  if (b == kVersion) {
    versionReply_ = "G";
    bool closed = false;
    r = readOn([&](BYTE c) {
      if (c == LUMO58_ETB) {
        closed = true;
        return false;
      }
      if (versionReply_.size() < kVersionCapacity) versionReply_ += static_cast<char>(c);
      return true;
    }, "VERSION");
    return closed ? SLIM_OK : SLIM_ERR_ANSWER;
  }
  if (IsErrorAnswer(b)) {
    if (firstByte) *firstByte = b;
    return readOn([](BYTE c) { return c != LUMO58_ETB; },
                  "LUMO58ERR_WAIT_K|LUMO58ERR_KEN|LUMO58ERR_BUF_OVL|LUMO58ERR_PARITY");
  }
  return SLIM_ERR_ANSWER;
}

WORD CLumo58Mon::ReadETBUsb() {
  BYTE block[kUsbBlock];
  WORD r = SLIM_OK;
  if (!TraceBoxAllows(kBeforeRead, platform::format("CLumo58Mon::ReadETB(),USB   : %s -> HOST, timeout=%d",
                                                    device_.name.c_str(), static_cast<int>(timeout_)))) {
    return SLIM_ERR_IO;
  }
  const DWORD n = port_->Read(block, kUsbBlock, static_cast<DWORD>(timeout_), &r);
  if (r != SLIM_OK) return r;
  if (n == 0) return SLIM_ERR_ANSWER;
  WORD result = SLIM_OK;
  for (DWORD i = 0; i < n; ++i) {
    const BYTE b = block[i];
    if (b == 0x00 || b == LUMO58_ETB) continue;
    if (b != kStatus && b != kVersion) {
      result = SLIM_ERR_ANSWER;
      continue;
    }
    DWORD end = i + 1;
    while (end < n && block[end] != LUMO58_ETB) ++end;
    if (end == n) {  // no closing ETB in the block
      result = SLIM_ERR_ANSWER;
      break;
    }
    if (b == kStatus) {
      statusArea_.fill(0);
      for (DWORD k = i + 1, s = 0; k < end && s < statusArea_.size(); ++k, ++s) statusArea_[s] = block[k];
    } else {
      versionReply_.assign(reinterpret_cast<const char*>(block + i), std::min<DWORD>(end - i, kVersionCapacity));
    }
    i = end;
  }
  const std::string got = platform::format("CLumo58Mon::ReadETB(),USB   : %s -> HOST:%s, success=%d",
                                           device_.name.c_str(), Lumo58FrameText(block, n).c_str(),
                                           result == SLIM_OK);
  SLIM_DEBUG("%s", got.c_str());
  if (!TraceBoxAllows(kAfterRead, got)) return SLIM_ERR_IO;
  return result;
}
