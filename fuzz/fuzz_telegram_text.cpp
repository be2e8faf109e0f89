// The outside forms of a telegram: its hex text (as a serial line carries it) and
// its COM string (as a client sends it), each read back into a telegram.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "platform/bstr.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  TavoTelMgrInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::string_view text = in.Rest();
  if (mode & 1) {
    // The hex text of a received block.
    TavoBuffer record;
    std::vector<char> copy(text.begin(), text.end());
    record.data = reinterpret_cast<BYTE*>(copy.data());
    record.length = static_cast<WORD>(std::min<size_t>(copy.size(), 0xFFFF));
    record.size = record.length;
    CTavoTel* tel = nullptr;
    if (CTavoTelConverter::AsciiToTavoTel(&record, &tel) == 0 && tel) FreeTel(tel);
    std::vector<BYTE> bytes(mode >> 1);
    CTavoTelConverter::AsciiToHex(copy.data(), copy.size(), bytes.data(), bytes.size());
  } else {
    // A client's telegram string.
    platform::Bstr str = platform::Bstr::from_bytes(text);
    CTavoTel* tel = nullptr;
    if (BstrToTavoTel(str.get(), &tel) == 0 && tel) {
      BSTR back = nullptr;
      TavoTelToBstr(tel, &back);
      platform::SysFreeString(back);
      FreeTel(tel);
    }
  }
  return 0;
}
