// CInterface: text at the edges of the set-up program. Bytes from a driver or a
// file in a given encoding become the program's text (Convert_2_App), the
// program's text becomes bytes in the driver's code page (Convert_2_Driver), and
// text goes into a file's encoding, with a byte-order mark on request
// (Convert_2_File). Encoding values: 99999 raw bytes, 65001 UTF-8 (a mark in front
// is dropped on reading), 1200/1201 UTF-16, -13001 none, anything else a Windows
// code page. Buffers handed out belong to the caller (CUtilities::FreeBuffer).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/core/utilities.h"

namespace nsKelvUtilities {

class CInterface {
 public:
  CInterface();
  CInterface(const CInterface&) = delete;
  CInterface& operator=(const CInterface&) = delete;
  virtual ~CInterface();

  // Bytes in `source` to bytes in `target`; out must be null on entry (-10008).
  std::int32_t Convert_2_App(std::int32_t source, std::int32_t target, const char* input, char** out);
  // Bytes in `codePage` to wide text. 1200: a UTF-16 mark is dropped and the bytes
  // are read as UTF-16 little-endian pairs (an odd last byte is dropped).
  std::int32_t Convert_2_App(std::int32_t codePage, const char* input, TCHAR** out);
  // 1200: UTF-16 text, copied without its mark; otherwise binary wide text.
  std::int32_t Convert_2_App(std::int32_t codePage, const TCHAR* input, TCHAR** out);
  // The whole text up to its terminator; `length` must be above 0 (-10008).
  std::int32_t Convert_2_Driver(std::int32_t codePage, const TCHAR* input, std::int32_t length, char** out,
                                std::int32_t* outLength);
  std::int32_t Convert_2_File(bool addMark, std::int32_t source, std::int32_t target, const char* input,
                              std::string& out);
  std::int32_t Convert_2_File(bool addMark, std::int32_t target, const TCHAR* input, std::u16string& wideOut,
                              std::string& byteOut);

 protected:
  CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<CUtilities> m_pUtilities;
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;

 private:
  void InitVars();
};

}  // namespace nsKelvUtilities
