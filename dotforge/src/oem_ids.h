// The constants of the raster plug-in (its class is the driver's CLSID_OEMRENDER): its signature and
// version, and the layout of its private settings block.
#pragma once
#include "platform/printoem.h"

namespace dotforge {

// "MSFT" read as one little-endian word.
inline constexpr DWORD kOemSignature = 0x4D534654u;
inline constexpr DWORD kOemVersion = 1;

// The private block in the printer settings: the common head and one data word.
struct OemPrivateBlock {
  OEM_DMEXTRAHEADER header;
  DWORD data;
};
static_assert(sizeof(OemPrivateBlock) == 16, "the private block is four 32-bit words");

}  // namespace dotforge
