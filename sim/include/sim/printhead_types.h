// The printheads a Lumo printer can carry, by the type number the printer
// reports (setting GW7F): resolution in dots per 10 mm and width in mm. The
// printer's row of dots is the width times the resolution, rounded down to
// whole bytes.
#pragma once
#include <cstdint>
#include <optional>

namespace sim {

struct PrintheadType {
  int type = 0;
  std::uint32_t resolution = 0;  // dots per 10 mm (80: 8 dots per mm)
  std::uint32_t widthMm = 0;
  std::uint32_t Pixels() const { return widthMm * resolution / 10 / 8 * 8; }
};

// Nothing for a type number the printers do not know.
std::optional<PrintheadType> PrintheadOfType(int type);

}  // namespace sim
