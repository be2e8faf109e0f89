// Conversion between host order and card order by a descriptor text.
//
// A descriptor is a string of codes, each optionally preceded by a decimal count
// (none = 1, 0 = nothing): `_` separator; `s` 2 bytes unchanged; `b` the two
// bytes exchanged; `l` the 16-bit halves exchanged (2 3 0 1); `p` all four bytes
// reversed; `n` 1 byte unchanged; `c` characters, taken pairwise and each pair
// exchanged (an odd count writes its last pair whole but advances by the count
// only; a `c` right after such a code is that missing character). The same
// descriptor converts in both directions, and in place; converting into another
// buffer gives the same bytes as converting in place. A count above
// kDprMaxCount is refused like an unknown code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/dpr_errors.h"

namespace profibus {

// The largest count a code may carry (request data sizes are 16-bit).
inline constexpr std::size_t kDprMaxCount = 0xFFFF;

// Converts from `src` to `dst` (which may be the same buffer). Answers 0, or 6155
// when the text holds an unknown code (skipped; the rest is still converted).
// Both buffers must hold at least DprConvertSize(descriptor) bytes.
PbError DprConvert(void* dst, const void* src, const char* descriptor);

// The bytes a descriptor reads and writes: the furthest position touched.
std::size_t DprConvertSize(const char* descriptor);

// Request data is laid out item after item, each item padded to even length with
// a zero byte (the card ignores the pad).
void DprAppendItem(std::string& data, const void* item, std::size_t length);

}  // namespace profibus
