// Request packing and answer reading for the builders (see card_data.h).
#include "requests/card_data.h"

#include <algorithm>

namespace profibus {

// Translates between host order and the card's order, and wraps request parameters for the driver.
// The fixed part is enlarged for its descriptor and cut back after conversion; the raw bytes
// appended behind it then have their pairs exchanged, starting at raw_at so the converted part is
// not touched again. CardRequest and CardRequestStatus send the result.
std::string CardRequestData(std::string fixed, const char* descriptor, const void* raw, std::size_t raw_size,
                            const std::string& tail) {
  const std::size_t fixed_size = fixed.size();
  fixed.resize(std::max(fixed_size, DprConvertSize(descriptor)), '\0');
  DprConvert(fixed.data(), fixed.data(), descriptor);
  fixed.resize(fixed_size);
  const std::size_t raw_at = fixed.size();
  if (raw_size) DprAppendItem(fixed, raw, raw_size);
  for (std::size_t i = raw_at; i + 1 < fixed.size(); i += 2) std::swap(fixed[i], fixed[i + 1]);
  return fixed + tail;
}

std::vector<std::uint8_t> CardRawBytes(const std::vector<std::uint8_t>& answer, std::size_t at, std::size_t n) {
  std::vector<std::uint8_t> out((n + 1) / 2 * 2, 0);
  // Index i ^ 1 exchanges each pair: for n = 3, card bytes A B C D become B A D C and are cut to B
  // A D, so the fourth byte must be read too.
  for (std::size_t i = 0; i < out.size() && at + i < answer.size(); ++i) out[i ^ 1] = answer[at + i];
  out.resize(n);
  return out;
}

PbError CardRequest(std::uint16_t layer, std::uint16_t code, std::string data, std::uint32_t wait_ms,
                    std::vector<std::uint8_t>* answer, int card) {
  DprRequestParams req;
  req.layer = layer;
  req.code = code;
  req.fixed = std::move(data);
  req.wait_ms = wait_ms;
  return DprRequest(req, answer, card);
}

PbError CardRequestStatus(std::uint16_t layer, std::uint16_t code, std::string data, std::uint32_t wait_ms,
                          std::vector<std::uint8_t>* answer, std::uint16_t* status, int card) {
  DprRequestParams req;
  req.layer = layer;
  req.code = code;
  req.fixed = std::move(data);
  req.wait_ms = wait_ms;
  return DprRequestStatus(req, answer, status, card);
}

}  // namespace profibus
