// The result codes of the direct serial back end, beside the utility library's own
// (kelv/kelv_codes.h). One name per number; the set-up program shows them as they are.
#pragma once
#include <cstdint>

#include "kelv/kelv_codes.h"

namespace nsKelvPelkDriver {

using nsKelvUtilities::TCHAR;

inline constexpr std::int32_t PELK_OK = 0;
inline constexpr std::int32_t PELK_NOT_SUPPORTED = -10001;    // answer not a device answer
inline constexpr std::int32_t PELK_FAILED = -10002;           // version text not "major.minor"
inline constexpr std::int32_t PELK_NULL_ARGUMENT = -10003;
inline constexpr std::int32_t PELK_EXCEPTION = -10004;        // an exception or a text too short to read
inline constexpr std::int32_t PELK_NO_DATA = -10007;          // no answer byte arrived
inline constexpr std::int32_t PELK_INVALID_ARGUMENT = -10008;
inline constexpr std::int32_t PELK_DEVICE_CLOSED = -10012;    // a query on a closed device
inline constexpr std::int32_t PELK_ALREADY_OPEN = -10013;     // the port is open already
inline constexpr std::int32_t PELK_PORT_CLOSED = -15001;      // the port (or device) is not open
inline constexpr std::int32_t PELK_DEVICE_OPEN = -15002;      // the device is open already
inline constexpr std::int32_t PELK_PORT_OPEN_FAILED = -15201; // the port could not be opened
inline constexpr std::int32_t PELK_BAD_START_SIGN = -15202;   // received text does not begin with SOH
inline constexpr std::int32_t PELK_BAD_END_SIGN = -15203;     // ETX neither last nor next-to-last
inline constexpr std::int32_t PELK_NOT_ACKNOWLEDGED = -15204; // ENQ or frame not granted with ACK (ENQ)
inline constexpr std::int32_t PELK_NO_RECEIPT = -15205;       // no byte in time after ENQ or the frame
inline constexpr std::int32_t PELK_NOTHING_WRITTEN = -17004;  // the port took no byte
// The status code a bad handshake mode answers (E_INVALIDARG).
inline constexpr std::int32_t PELK_E_INVALIDARG = static_cast<std::int32_t>(0x80070057u);

}  // namespace nsKelvPelkDriver
