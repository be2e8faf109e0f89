// Printing a label image as the printer's driver, the way a spooler's render
// program is asked to (`<program> <printer> <file> <document>`): the driver reads
// the printer's record from the spooler, renders the image through its plug-in
// and submits the markup as a RAW job that carries the job's device mode.
//
// The job's settings are the printer's default device mode (GetPrinterW level 2;
// without one a blank mode: one copy, the description's first resolution, the
// image's own size), with its private block handed to the plug-in, and with the
// settings the caller gives for this job written over it. A form name
// (DM_FORMNAME) is looked up with GetFormW and its size, thousandths of a mm
// rounded to tenths, becomes the mode's user-defined paper size (dmPaperSize 256,
// dmPaperWidth, dmPaperLength), so a port monitor reading the job counts the same
// dots as the driver. The job's device mode is that mode with the plug-in's block
// as the job ran with it.
//
// The driver's files come from its record under kPrinterDriversKey: `Data File`
// (the printer description) and `Plug-in File` (the rendering plug-in), Windows
// paths with environment variables.
//
// Nothing is submitted unless the whole job was rendered: a bad image, a printer,
// form or driver record that cannot be read, or a refused setting ends with a
// message ("<what>: <why>") and no job.
#pragma once
#include <optional>
#include <string>

#include "platform/winspool_types.h"

namespace platform {

struct DriverFiles {
  std::string description;  // native paths
  std::string plugin;
};

std::optional<DriverFiles> read_driver_files(const std::u16string& driver, std::string* error);

// What a person is told when an image has no printed dot: its label is blank.
std::string blank_label_warning(const std::string& image_path);

// The job's id, or 0 with a message. `settings`, when given, changes the printer's
// default settings for this job (apply_job_settings) before a form is looked up.
// `warning`, when given, receives what a person should know about a job that is
// printed all the same (an image without a printed dot gives a blank label).
DWORD print_label_image(const std::u16string& printer, const std::string& image_path, const std::u16string& document,
                        std::string* error, const DEVMODEW* settings = nullptr, std::string* warning = nullptr);

}  // namespace platform
