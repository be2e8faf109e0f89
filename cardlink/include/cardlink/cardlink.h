// libcardlink.so: plain access to Profibus card 0 for outside programs, over the
// card vendor's memory-access library. Each entry point answers 0 on success or
// its own failure value (no further detail). Nothing is locked: the caller
// serialises NTMemInit and NTMemExit with every other call.
#pragma once
#include <cstdint>

extern "C" {
std::uint16_t NTMemInit();                                                           // fails with 1
std::uint16_t NTMemPut(std::uint32_t offset, const void* buffer, std::uint32_t len);  // 2
std::uint16_t NTMemGet(std::uint32_t offset, void* buffer, std::uint32_t len);        // 3
std::uint16_t NTMemExit();                                                           // 4
std::uint16_t NTIsrInit(std::uint32_t first, std::uint32_t second);                  // 7
std::uint16_t NTIsrExit();                                                           // 8
std::uint16_t NTMemRead(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);  // 3

// For tests: whether the system counts as the NT family (true unless flipped).
void CardlinkSetNtFamily(int nt_family);
// The library's version text.
const char* CardlinkVersion();
}
