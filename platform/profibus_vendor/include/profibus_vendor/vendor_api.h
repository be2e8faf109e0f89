// The entry points of the Profibus card vendor's memory-access library, as C
// function types. The card service binds them by name from libProfibus.so; so
// does the card access library. Results are 16-bit, 0 = success; `card` is 0..7.
#pragma once
#include <cstdint>

namespace pbvendor {

using PfnKonstruktor = std::uint16_t (*)();
using PfnDeKonstruktor = std::uint16_t (*)();
using PfnMemInit = std::uint16_t (*)(int card);
using PfnMemExit = std::uint16_t (*)(int card);
using PfnMemPut = std::uint16_t (*)(std::uint32_t offset, const void* src, std::uint32_t len, int card);
using PfnMemGet = std::uint16_t (*)(std::uint32_t offset, void* dst, std::uint32_t len, int card);
using PfnReadRepeated = std::uint16_t (*)(std::uint32_t first, std::uint16_t second,
                                          std::uint32_t* value, void* buffer, int card);
using PfnTerminateReadRepeated = std::uint16_t (*)(int card);
using PfnMemRead = std::uint16_t (*)(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                     std::uint32_t d, int card);
using PfnGetPhysAdr = std::uint16_t (*)(std::uint32_t* address, int card);
using PfnGetErrorMessage = std::uint16_t (*)(std::uint16_t error, char* text, std::uint32_t size);

// Results of the stand-in library besides 0.
inline constexpr std::uint16_t kErrCardAbsent = 1;   // no card with that number
inline constexpr std::uint16_t kErrNotOpen = 2;      // MYNTMemInit not called for the card
inline constexpr std::uint16_t kErrRange = 3;        // offset or length outside the 8 KiB
inline constexpr std::uint16_t kErrFault = 4;        // a fault injected by a test

// What the stand-in counts, for tests (`PbSimGetCounters`).
struct SimCounters {
  std::uint32_t konstruktor_calls;
  std::uint32_t dekonstruktor_calls;
  std::uint32_t init_calls;
  std::uint32_t put_calls;
  std::uint32_t get_calls;
  std::uint32_t last_put_len;
  std::uint32_t read_repeated_first;
  std::uint16_t read_repeated_second;
  std::uint32_t read_repeated_calls;
  std::uint32_t terminate_calls;
  std::uint32_t read_args[4];
  std::uint32_t read_calls;
};
using PfnGetCounters = const SimCounters* (*)();

}  // namespace pbvendor
