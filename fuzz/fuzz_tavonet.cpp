// Any bytes through the device command codec's decoders: the hex form of a device
// answer (with and without a valid header), the readable form, the hex digits of a text item and the
// code conversions. Each byte becomes one character of the text.
#include <cstdint>
#include <string>

#include "kelv/codec/tavonet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static nsKelvUtilities::CTavoNet codec;
  std::u16string text(data, data + size);
  for (const std::u16string& telegram : {text, u"D0000000" + text}) {
    nsKelvUtilities::CKelvIndexPointerMap records;
    codec.ParseTavoNetTelegramHex(telegram, &records);
    codec.DeleteTavoNetTelegramData(&records);
    codec.ParseTavoNetTelegramAscii(telegram, &records);
    std::u16string rebuilt;
    codec.BuildTavoNetTelegramAscii(&records, rebuilt);
    codec.DeleteTavoNetTelegramData(&records);
  }
  std::u16string ascii;
  codec.ConvertHexString2AsciiString(text, ascii);
  std::u16string zeroFree = text.c_str();
  nsKelvUtilities::TCHAR* out = nullptr;
  codec.ConvertHex2TavoNet(zeroFree.c_str(), &out);
  delete[] out;
  out = nullptr;
  codec.ConvertTavoNet2Hex(zeroFree.c_str(), &out);
  delete[] out;
  short value = 0;
  codec.ConvertHex2Decimal(zeroFree.c_str(), &value);
  return 0;
}
