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
// Serial-layer requests.
inline constexpr PbError kErrSerNoMemory = 15;
inline constexpr PbError kErrSerSubFunction = 1005;
inline constexpr PbError kErrSerChannel = 1051;
// Telegram-manager requests.
inline constexpr PbError kErrBusWait = 1367;
inline constexpr PbError kErrTelDataLength = 4615;
inline constexpr PbError kErrTelTaskTable = 4619;
inline constexpr PbError kErrTelQueueEmpty = 4622;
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
inline constexpr PbError kErrSerNoMemoryData = 6173;
inline constexpr PbError kErrSerNoMemoryList = 6175;
inline constexpr PbError kErrTelNoMemoryGet = 6180;
inline constexpr PbError kErrTelNoMemoryQueue = 6181;
// Bookkeeping and the object's methods.
// No memory for a send buffer or a poll list.
inline constexpr PbError kErrNoBufferMemory = 2351;
inline constexpr PbError kErrTelInitOther = 6169;
inline constexpr PbError kErrStationList = 6170;
inline constexpr PbError kErrAnswerString = 6184;

}  // namespace profibus
