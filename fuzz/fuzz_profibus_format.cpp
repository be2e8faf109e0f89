// The card service's request format: a descriptor text of any codes and counts
// converting a record between host and card order (in place and between two
// buffers of exactly the size the descriptor names), and request data packed
// from a fixed part, raw bytes and a tail, and raw answer bytes read back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/dpr_convert.h"
#include "fuzz_support.h"
#include "requests/card_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string descriptor(in.Until('\0'));
  const std::size_t fixedSize = in.Byte();
  const std::string fixed(in.Take(fixedSize));
  const std::size_t rawSize = in.Byte();
  const std::string_view raw = in.Take(rawSize);
  const std::string_view tail = in.Rest();

  // A descriptor names records of a few hundred bytes; a count far beyond that is
  // not converted here (its buffer alone would be that large).
  const std::size_t need = profibus::DprConvertSize(descriptor.c_str());
  if (need > (1u << 16)) return 0;
  std::vector<std::uint8_t> src(need), dst(need);
  for (std::size_t i = 0; i < need; ++i) src[i] = static_cast<std::uint8_t>(i * 7 + fixed.size());
  profibus::DprConvert(dst.data(), src.data(), descriptor.c_str());
  profibus::DprConvert(src.data(), src.data(), descriptor.c_str());

  const std::string request =
      profibus::CardRequestData(fixed, descriptor.c_str(), raw.data(), raw.size(), std::string(tail));
  const std::size_t packed = fixed.size() + (raw.size() + 1) / 2 * 2 + tail.size();
  if (request.size() != packed) abort();
  const std::vector<std::uint8_t> answer(tail.begin(), tail.end());
  const std::vector<std::uint8_t> bytes = profibus::CardRawBytes(answer, fixedSize, rawSize);
  if (bytes.size() != rawSize) abort();
  return 0;
}
