// The command line of unidrv-render: which image, which printer description and
// plug-in, where the spool stream goes, and the job's settings.
//
//   unidrv-render --description FILE --plugin FILE [--output FILE]
//                 [--form NAME] [--paper WIDTHxLENGTH] [--copies N] [--dpi N]
//                 [--dither none|diffusion] [--private HEX] IMAGE
//
// --paper is in tenths of a millimetre; --private is the plug-in's settings block as
// hexadecimal bytes. Without --output (or with "-") the stream goes to standard output.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/unidrv_render.h"

namespace platform {

struct RenderArguments {
  std::string image;
  std::string description;
  std::string output;  // "" or "-": standard output
  RenderJob job;
};

// One job setting of the command line (`--form`, `--paper`, `--copies`, `--dpi`,
// `--dither`) written into `mode` with its field bit; kUnknown for another option,
// kBad with a message for a value that is not allowed.
enum class JobSetting { kSet, kUnknown, kBad };
JobSetting parse_job_setting(const std::string& option, const std::string& value, DEVMODEW* mode, std::string* error);

// The arguments after the program name; nothing with a message when they are wrong.
std::optional<RenderArguments> parse_render_arguments(const std::vector<std::string>& args, std::string* error);

}  // namespace platform
