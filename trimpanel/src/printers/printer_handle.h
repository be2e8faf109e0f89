// An open spooler printer handle that closes itself, opened by its 8-bit name.
#pragma once
#include <string>

#include "platform/text.h"
#include "platform/winspool.h"

class PrinterHandle {
 public:
  PrinterHandle() = default;
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  ~PrinterHandle() { close(); }

  // A null name opens the server (forms).
  bool open(const char* printer, ACCESS_MASK access) {
    close();
    std::u16string name = printer ? platform::cp1252_to_utf16(printer) : std::u16string();
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return platform::OpenPrinterW(printer ? name.c_str() : nullptr, &h_, &defaults) != FALSE;
  }
  void close() {
    if (h_) platform::ClosePrinter(h_);
    h_ = nullptr;
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};
