// A printer description: what the driver stand-in knows of one printer model, read
// from a KEY=VALUE text file that belongs to the printer's maker, never to the
// driver. It names the model's position unit (master units per inch), the
// resolutions it prints at, the largest label, and the command strings the driver
// writes around the raster lines:
//
//   MasterUnits=606
//   Resolution=80:202          ; printhead resolution : dots per inch (repeatable;
//                              ; the first is the default)
//   MaxPaperWidth=1680         ; tenths of a millimetre
//   MaxPaperLength=10000
//   Form=Label 100 x 50:1000x500   ; a form the model prints on: name, width x length
//                              ; (tenths of a mm); repeatable. The spooler offers
//                              ; them to the model's printers as printer forms.
//   JobStart=<job units="{MasterUnits}" res="{Resolution}" copies="{Copies}">\n
//   PageStart=...   YMoveAbsolute=...   BlockStart=...   BlockEnd=...
//   PageEnd=...     JobEnd=...
//
// Lines starting with ';' or '#' are comments. In command strings "\n", "\r", "\t"
// and "\\" stand for their characters, and these placeholders are filled in:
// {MasterUnits}, {Resolution}, {Dpi}, {Copies}, {PaperWidth} and {PaperLength}
// (master units), {Y} (the next line's position in master units). Without
// YMoveAbsolute blank lines are sent like any other line.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct PrinterResolution {
  int resolution = 0;  // the printhead's own figure (dots per 10 mm on a label printer)
  int dpi = 0;         // dots per inch, as a job's settings give it
};

struct PrinterForm {
  std::string name;  // 1 to 31 characters, no backslash
  int width = 0;     // tenths of a mm
  int length = 0;
};

struct PrinterDescription {
  int master_units = 0;
  std::vector<PrinterResolution> resolutions;
  int max_paper_width = 0;   // tenths of a mm
  int max_paper_length = 0;  // tenths of a mm
  std::vector<PrinterForm> forms;  // in the description's order
  std::string job_start, page_start, y_move_absolute, block_start, block_end, page_end, job_end;
};

// Reads a description; a missing file, an unknown key, a bad number or a missing
// required key (MasterUnits, Resolution, MaxPaperWidth, MaxPaperLength,
// BlockStart, BlockEnd), or a form without a name or larger than the largest
// paper gives a message and nothing.
std::optional<PrinterDescription> load_printer_description(const std::string& path, std::string* error);
std::optional<PrinterDescription> parse_printer_description(const std::string& text, std::string* error);

// A command string with its placeholders filled in from `values`; an unknown
// placeholder is left as written.
std::string expand_command(const std::string& command, const std::map<std::string, std::string>& values);

}  // namespace platform
