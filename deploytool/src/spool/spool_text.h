// ANSI text of the installer to and from the spooler's wide text, and the
// spooler's size-negotiated enumerations into a growing buffer.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "platform/errors.h"
#include "platform/winspool.h"

namespace deploytool {

inline std::u16string Wide(const char* text) { return platform::cp1252_to_utf16(text ? text : ""); }
inline std::string Narrow(const char16_t* text) { return text ? platform::utf16_to_cp1252(text) : std::string(); }

// Calls `enumerate(buffer, size, &needed, &count)` into `first` bytes and, when the
// spooler asks for more, once more into the size it asks for. False with the last
// error set when it fails.
using Enumeration = std::function<BOOL(LPBYTE, DWORD, LPDWORD, LPDWORD)>;
inline bool EnumerateInto(const Enumeration& enumerate, std::vector<BYTE>* buffer, DWORD* count, DWORD first = 1024) {
  buffer->assign(first, 0);
  DWORD needed = 0;
  *count = 0;
  if (enumerate(buffer->data(), first, &needed, count)) return true;
  if (platform::last_error() != ERROR_INSUFFICIENT_BUFFER || needed <= first) return false;
  buffer->assign(needed, 0);
  return enumerate(buffer->data(), needed, &needed, count);
}

// A printer handle that closes itself.
class PrinterHandle {
 public:
  PrinterHandle() = default;
  explicit PrinterHandle(HANDLE h) : h_(h) {}
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  ~PrinterHandle() {
    if (h_) platform::ClosePrinter(h_);
  }
  bool Open(const char16_t* name, const PRINTER_DEFAULTSW* defaults = nullptr) {
    return platform::OpenPrinterW(name, &h_, defaults) != FALSE;
  }
  HANDLE get() const { return h_; }
  HANDLE* put() { return &h_; }

 private:
  HANDLE h_ = nullptr;
};

}  // namespace deploytool
