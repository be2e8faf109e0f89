// The outside communication server's configuration texts as the set-up program
// reads them: 'key|value|' and 'PARA02|key|value|' records sought without regard
// to case, every device's section and name, and one device's parameters. Each
// byte of the input is one character of the text.
#include <cstdint>
#include <string>

#include "config/pelk_config_parser.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static nsSerimate::CPelkConfigParser parser;
  fuzz::Input in(data, size);
  // A key of the input's own, then the text.
  const std::string_view keyBytes = in.Until('|');
  const std::string_view textBytes = in.Rest();
  const std::u16string key(keyBytes.begin(), keyBytes.end());
  const std::u16string text(textBytes.begin(), textBytes.end());

  nsSerimate::PelkConfigParams params;
  parser.GetConfigParams(text, params);
  nsKelvUtilities::CKelvStringList sections, names;
  parser.GetAllDeviceNames(text, u"connparamsect", sections, names);
  nsKelvUtilities::CKelvStringList values;
  parser.GetAllUniqueValuesOfKey(text, key, values);
  std::u16string value;
  for (std::int32_t at = 0; at >= 0 && static_cast<std::size_t>(at) < text.size();) {
    const std::int32_t end = parser.FindValueOfParaKey(text, key, value, at);
    if (end >= 0 && end <= at) abort();  // each record found lies further on
    at = end;
  }
  parser.FindValueOfKey(text, key, value, static_cast<std::int32_t>(size % 7));
  return 0;
}
