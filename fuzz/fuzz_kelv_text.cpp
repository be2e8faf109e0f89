// Any bytes through the set-up program's text conversions: code pages both ways,
// binary wide text, byte-order marks, readable tokens, XML entities, the device
// IPv4 form, replacing and splitting. The first byte picks the code page.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "kelv/core/utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int kPages[] = {1252, 65001, 850, 437, 1251, 1253, 932, 936, 949, 950, 54936, 65000, 28591, 99999};
  static nsKelvUtilities::CUtilities u;
  if (size == 0) return 0;
  const int page = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string text = bytes.c_str();  // the zero-terminated forms stop at a zero byte
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t unit = char16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }

  std::u16string wide;
  std::string narrow;
  u.CP_2_UTF16(text.c_str(), wide, page, 0);
  u.UTF16_2_CP(units.c_str(), narrow, page, 0);
  u.CP_2_UTF16(units.c_str(), wide, page, 0);  // as binary wide text
  u.UTF16_2_CP(units.c_str(), wide, page, 0);  // to binary wide text
  char* removed = u.Remove_BOM(text.c_str());
  u.FreeBuffer(&removed);
  nsKelvUtilities::TCHAR* removedWide = u.Remove_BOM(units.c_str());
  u.FreeBuffer(&removedWide);

  std::string tokens;
  u.ConvertNonPrintableString(bytes.data(), std::int32_t(bytes.size()), tokens);
  u.ConvertNonPrintableString(text.c_str(), tokens);
  std::u16string wideTokens;
  u.ConvertNonPrintableString(units.c_str(), wideTokens);
  std::string xml = text;
  u.ConvertXmlEntities2Text(xml);
  u.ConvertText2XmlEntities(xml);
  std::string address = text;
  u.Norm2OrvIPv4Address(address);
  std::string replaced;
  u.ReplaceString(text.c_str(), text.substr(0, text.size() % 4).c_str(), "*", replaced);
  std::deque<char*> pieces;
  if (!text.empty()) u.Split(text.c_str(), text[0], pieces);
  for (char*& p : pieces) u.FreeBuffer(&p);
  std::vector<std::uint16_t> decoded;
  u.UTF8Decode2BytesUnicode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), decoded);
  return 0;
}
