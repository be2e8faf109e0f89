// The driver stand-in: renders one label image into the spool stream of a job (the
// printer description's command strings around one plug-in call per raster line)
// with the job's settings.
//
// The page is the job's label (or, without one, the image's own size) at the job's
// resolution; the image lies at its top left corner, one image pixel to one dot. A
// line without a printed dot is not sent: the next line that is sent is preceded
// by the description's absolute move to it. Every line sent is exactly as many
// bytes as the label is wide.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/job_devmode.h"
#include "platform/label_bitmap.h"
#include "platform/page_layout.h"
#include "platform/printer_description.h"
#include "platform/printoem.h"

namespace platform {

struct RenderJob {
  std::string plugin_path;  // the rendering plug-in's module
  DEVMODEW devmode = blank_devmode();  // the job's settings
  // The plug-in's part of the job's settings, as stored with the job; none: its defaults.
  std::optional<std::vector<std::uint8_t>> private_block;
};

// The spool stream of the job, or nothing with a message when the page cannot be
// planned, the image does not fit the label, or the plug-in fails. When asked,
// `private_settings` receives the plug-in's private block as the job ran with it
// (its defaults with the job's block merged in), to be kept with the job.
std::optional<std::string> render_label(const PrinterDescription& description, const RenderJob& job,
                                        const LabelBitmap& image, std::string* error,
                                        std::vector<std::uint8_t>* private_settings = nullptr);

}  // namespace platform
