// The driver's capabilities as a program asks them of a printer: the resolutions it
// prints at and the largest paper. The answers come from the printer description
// of the printer's driver (the driver record's `Data File`).
#pragma once
#include <string_view>

#include "platform/wintypes.h"

inline constexpr WORD DC_MAXEXTENT = 5;
inline constexpr WORD DC_ENUMRESOLUTIONS = 13;

namespace platform {

// DeviceCapabilities for printer `device` (the port is not looked at):
// - DC_ENUMRESOLUTIONS: the number of resolutions; with `output`, that many pairs
//   of LONG (horizontal and vertical dots per inch) written there.
// - DC_MAXEXTENT: the largest paper, packed as the low word (width) and the high
//   word (length) in tenths of a millimetre.
// -1 when the printer, its driver or its description cannot be had, or for any
// other capability (last error set).
int DeviceCapabilitiesW(std::u16string_view device, WORD capability, void* output);

}  // namespace platform
