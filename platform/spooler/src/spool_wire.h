// The encoding of one spooler request and its answer, shared by the client calls
// and the daemon. A request is [u32 op][arguments]; an answer is [u32 Win32
// result][payload]. The same bytes pass in process (a monitor calling back) and
// through the object layer (any other process), so both paths run one dispatcher.
//
// Every read is checked against the bytes really there: a short or malformed
// message makes the reader fail, and the dispatcher answers ERROR_INVALID_DATA.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace platform::spooler {

enum class Op : DWORD {
  kOpenPrinter = 1,
  kGetPrinterData,
  kSetPrinterData,
  kGetPrinter,
  kSetPrinter,
  kEnumPrinters,
  kAddPrinter,
  kDeletePrinter,
  kGetJob,
  kSetJob,
  kEnumJobs,
  kGetForm,
  kEnumForms,
  kAddForm,
  kSetForm,
  kDeleteForm,
  kEnumPorts,
  kAddMonitor,
  kDeleteMonitor,
  kEnumMonitors,
  kXcvData,
  kMonitorPortCall,  // AddPort / ConfigurePort / DeletePort through the monitor
  kStartDoc,
  kWrite,
  kEndDoc,
  kAbort,
  kJobOutcome,
};

// Longest text and blob a message may carry; anything longer is malformed.
inline constexpr std::uint32_t kMaxText = 1u << 16;
inline constexpr std::uint32_t kMaxBlob = 64u << 20;

class Writer {
 public:
  Writer& u32(std::uint32_t v) {
    put(&v, sizeof v);
    return *this;
  }
  Writer& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  Writer& text(std::u16string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    put(s.data(), s.size() * sizeof(char16_t));
    return *this;
  }
  Writer& blob(const void* data, std::size_t n) {
    u32(static_cast<std::uint32_t>(n));
    put(data, n);
    return *this;
  }
  Writer& blob(const std::vector<BYTE>& b) { return blob(b.data(), b.size()); }
  std::string& bytes() { return out_; }

 private:
  void put(const void* p, std::size_t n) {
    if (n) out_.append(static_cast<const char*>(p), n);
  }
  std::string out_;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  bool ok() const { return ok_; }
  bool at_end() const { return pos_ == in_.size(); }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    take(&v, sizeof v);
    return v;
  }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::u16string text() {
    std::uint32_t n = u32();
    std::u16string s;
    if (!ok_ || n > kMaxText || (in_.size() - pos_) / 2 < n) {
      ok_ = false;
      return s;
    }
    s.resize(n);
    take(s.data(), n * sizeof(char16_t));
    return s;
  }
  std::vector<BYTE> blob() {
    std::uint32_t n = u32();
    std::vector<BYTE> b;
    if (!ok_ || n > kMaxBlob || in_.size() - pos_ < n) {
      ok_ = false;
      return b;
    }
    b.resize(n);
    take(b.data(), n);
    return b;
  }

 private:
  void take(void* p, std::size_t n) {
    if (n == 0) return;
    if (!ok_ || in_.size() - pos_ < n) {
      ok_ = false;
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, in_.data() + pos_, n);
    pos_ += n;
  }
  std::string_view in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace platform::spooler
