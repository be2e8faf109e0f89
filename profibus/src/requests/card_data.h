// Packing of request data and reading of answer data for the request builders.
// Request data is a fixed part converted by its descriptor, then raw bytes with
// their pairs exchanged (padded to even), then a tail that travels unconverted.
// Answers are read only within the bytes the card really sent.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/dpr_driver.h"
#include "format/dpr_convert.h"

namespace profibus {

// The host-order bytes of a record, for a request's fixed part.
template <typename Record>
std::string RecordBytes(const Record& r) {
  return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// A 16-bit host-order value (little-endian on this build).
inline std::string Le16Bytes(std::uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string Le32Bytes(std::uint32_t v) { return Le16Bytes(static_cast<std::uint16_t>(v)) + Le16Bytes(static_cast<std::uint16_t>(v >> 16)); }

// Builds the card-order request data. A descriptor that spans more than the fixed
// part converts zeros there; those bytes are then cut off, so the raw bytes follow
// the fixed part directly.
std::string CardRequestData(std::string fixed, const char* descriptor, const void* raw = nullptr,
                            std::size_t raw_size = 0, const std::string& tail = {});

// Exchanges the pairs of `n` bytes of card data from `at` into host order; an odd
// count takes its last byte from the pad (zero when the card sent none).
std::vector<std::uint8_t> CardRawBytes(const std::vector<std::uint8_t>& answer, std::size_t at, std::size_t n);

// The round trip with request data built by CardRequestData and no answer
// conversion. The wait defaults to 10000 ms.
PbError CardRequest(std::uint16_t layer, std::uint16_t code, std::string data, std::uint32_t wait_ms,
                    std::vector<std::uint8_t>* answer, int card);
// The same with the answer status apart (see DprRequestStatus).
PbError CardRequestStatus(std::uint16_t layer, std::uint16_t code, std::string data, std::uint32_t wait_ms,
                          std::vector<std::uint8_t>* answer, std::uint16_t* status, int card);

// The wait for a request with a flow-control time-out in tens of milliseconds,
// computed in 32 bits.
inline std::uint32_t FlowWaitMs(std::uint16_t timeout) { return std::uint32_t{timeout} * 10u + 10000u; }

inline std::uint16_t HostU16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace profibus
