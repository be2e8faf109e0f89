// The card service's error numbers (unsigned 16-bit, 0 = success), one name each.
#pragma once
#include <cstdint>

namespace profibus {

using PbError = std::uint16_t;

inline constexpr PbError kOk = 0;
// Task queues.
inline constexpr PbError kErrQueueFull = 7;
inline constexpr PbError kErrTimeout = 10;
inline constexpr PbError kErrQueueNotCreated = 12;
// Card memory and driver.
inline constexpr PbError kErrAreaBusy = 6153;
inline constexpr PbError kErrWaitUsedUp = 6154;
inline constexpr PbError kErrDescriptor = 6155;
inline constexpr PbError kErrTaskCount = 6156;
inline constexpr PbError kErrParameter = 6158;
inline constexpr PbError kErrNotStarted = 6163;
inline constexpr PbError kErrTasMemPresent = 6164;
inline constexpr PbError kErrNoHandle = 6166;
inline constexpr PbError kErrException = 6168;
inline constexpr PbError kErrNoMemoryData = 6171;
inline constexpr PbError kErrNoMemoryBlock = 6172;

}  // namespace profibus
