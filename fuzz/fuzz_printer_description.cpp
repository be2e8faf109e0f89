// A printer description of any bytes as the driver reads it (KEY=VALUE lines,
// numbers, resolutions, command strings with escapes), and each command string
// of an accepted description expanded with its placeholders filled in.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/printer_description.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto description = platform::parse_printer_description(text, &error);
  if (!description) {
    if (error.empty()) abort();
    // The command-string expansion on its own, with the input as the command.
    platform::expand_command(text, {{"Y", "12"}, {"Copies", "1"}});
    return 0;
  }
  if (description->resolutions.empty()) abort();  // a required key
  const std::map<std::string, std::string> values = {
      {"MasterUnits", std::to_string(description->master_units)},
      {"Resolution", std::to_string(description->resolutions.front().resolution)},
      {"Dpi", std::to_string(description->resolutions.front().dpi)},
      {"Copies", "2"},
      {"PaperWidth", "1212"},
      {"PaperLength", "3030"},
      {"Y", "606"}};
  for (const std::string* command :
       {&description->job_start, &description->page_start, &description->y_move_absolute, &description->block_start,
        &description->block_end, &description->page_end, &description->job_end}) {
    platform::expand_command(*command, values);
  }
  return 0;
}
