/*
 * Turns a printer description and a job's device mode into a page layout in dots. Sizes go from
 * tenths of a mm to master units and then to dots at the chosen resolution, so the resolution and
 * its scale are settled before any size is converted. Device mode fields count only when their
 * dmFields bit is set.
 */
#include "platform/page_layout.h"

namespace platform {

// One inch is 254 tenths of a mm. With 1200 master units, 100 tenths give 3937 ten-thousandths of
// an inch and then 472 units, rounded down at both divisions.
int tenths_mm_to_master_units(int tenths_mm, int master_units) {
  long long v = static_cast<long long>(tenths_mm) * 10000 / 254 * master_units / 10000;
  return static_cast<int>(v);
}

// Rounds up, so a started dot counts: 472 units at scale 6 give 79 dots.
std::size_t master_units_to_dots(int units, int scale) {
  return static_cast<std::size_t>((units + scale - 1) / scale);
}

std::optional<PageLayout> plan_page(const PrinterDescription& description, const DEVMODEW& devmode, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  PageLayout page;
  // Needs at least one resolution, which parse_printer_description guarantees; the first is the
  // default.
  page.resolution = description.resolutions.front();
  if (devmode.dmFields & DM_PRINTQUALITY) {
    bool found = false;
    std::string offered;
    for (const auto& r : description.resolutions) {
      offered += (offered.empty() ? "" : ", ") + std::to_string(r.dpi);
      if (!found && r.dpi == devmode.dmPrintQuality) {
        page.resolution = r;
        found = true;
      }
    }
    if (!found) {
      return fail("the printer prints at " + offered + " dpi, not at " + std::to_string(devmode.dmPrintQuality));
    }
  }
  // The parser refuses a dpi above the master units, which keeps this divisor at 1 or more.
  page.scale = description.master_units / page.resolution.dpi;
  page.max_width = master_units_to_dots(tenths_mm_to_master_units(description.max_paper_width, description.master_units), page.scale);
  page.max_length = master_units_to_dots(tenths_mm_to_master_units(description.max_paper_length, description.master_units), page.scale);

  if (devmode.dmFields & DM_COPIES) {
    if (devmode.dmCopies < 1) return fail("copies must be at least 1, not " + std::to_string(devmode.dmCopies));
    page.copies = devmode.dmCopies;
  }

  const bool has_width = devmode.dmFields & DM_PAPERWIDTH;
  const bool has_length = devmode.dmFields & DM_PAPERLENGTH;
  if (has_width != has_length) return fail("the paper needs both a width and a length");
  if (has_width) {
    if (devmode.dmPaperWidth < 1 || devmode.dmPaperLength < 1) return fail("the paper size must be above 0");
    if (devmode.dmPaperWidth > description.max_paper_width || devmode.dmPaperLength > description.max_paper_length) {
      return fail("the paper (" + std::to_string(devmode.dmPaperWidth) + " x " + std::to_string(devmode.dmPaperLength) +
                  " tenths of a mm) is larger than the largest label (" + std::to_string(description.max_paper_width) +
                  " x " + std::to_string(description.max_paper_length) + ")");
    }
    page.label_width = master_units_to_dots(tenths_mm_to_master_units(devmode.dmPaperWidth, description.master_units), page.scale);
    page.label_length = master_units_to_dots(tenths_mm_to_master_units(devmode.dmPaperLength, description.master_units), page.scale);
  } else if (devmode.dmFields & DM_FORMNAME) {
    // print_label_image turns a form name into a size before it calls this.
    return fail("the size of the form is not known: give the paper width and length with it");
  }
  return page;
}

}  // namespace platform
