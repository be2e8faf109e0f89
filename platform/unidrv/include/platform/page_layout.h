// How a job's settings and a printer description make a page: the resolution the
// job prints at, the size of its label in dots and master units, and the largest
// label the printer takes.
//
// Paper sizes (tenths of a mm, as a job's settings carry them) become master units
// as a port monitor reads them from a job (size × 10000 / 254 × units / 10000, in
// integer steps) and dots by dividing by the scale (units per dot), rounding up; the
// page then says its size as dots × scale, so that whoever reads it gets the same
// number of dots.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "platform/printer_description.h"
#include "platform/printoem.h"

namespace platform {

struct PageLayout {
  PrinterResolution resolution;
  int scale = 0;                 // master units per dot
  std::size_t label_width = 0;   // dots; 0 while the label takes the image's size
  std::size_t label_length = 0;  // dots
  std::size_t max_width = 0;     // dots of the largest label
  std::size_t max_length = 0;
  int copies = 1;
};

// The resolution: the job's print quality (DM_PRINTQUALITY, in dpi) when it names
// one of the description's, else the description's first. The label: the job's
// paper width and length (DM_PAPERWIDTH and DM_PAPERLENGTH); a form name alone is
// refused, since its size is not known here. A label larger than the largest, a
// print quality the printer lacks and copies below 1 are refused with a message.
std::optional<PageLayout> plan_page(const PrinterDescription& description, const DEVMODEW& devmode, std::string* error);

// Tenths of a mm as master units, and master units as whole dots (rounded up).
int tenths_mm_to_master_units(int tenths_mm, int master_units);
std::size_t master_units_to_dots(int units, int scale);

}  // namespace platform
