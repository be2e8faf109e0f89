#include "platform/job_devmode.h"

#include <algorithm>
#include <cstring>

namespace platform {

DEVMODEW blank_devmode() {
  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmCopies = 1;
  return dm;
}

std::optional<JobDevmode> split_devmode(const void* data, std::size_t n, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (!bytes || n < offsetof(DEVMODEW, dmFields)) return fail("the device mode is too short");
  WORD size = 0, extra = 0;
  std::memcpy(&size, bytes + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, bytes + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  if (size < offsetof(DEVMODEW, dmFields) || std::size_t{size} + extra > n) {
    return fail("the device mode's sizes (" + std::to_string(size) + " + " + std::to_string(extra) +
                ") do not match its " + std::to_string(n) + " bytes");
  }
  JobDevmode mode;
  mode.devmode = blank_devmode();
  std::memcpy(&mode.devmode, bytes, std::min<std::size_t>(size, sizeof(DEVMODEW)));
  mode.devmode.dmSize = sizeof(DEVMODEW);
  mode.devmode.dmDriverExtra = 0;
  mode.private_block.assign(bytes + size, bytes + size + extra);
  return mode;
}

std::vector<std::uint8_t> join_devmode(const JobDevmode& mode) {
  DEVMODEW dm = mode.devmode;
  const std::size_t extra = std::min<std::size_t>(mode.private_block.size(), 0xFFFF);
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = static_cast<WORD>(extra);
  std::vector<std::uint8_t> out(sizeof(DEVMODEW) + extra);
  std::memcpy(out.data(), &dm, sizeof dm);
  std::copy_n(mode.private_block.begin(), extra, out.begin() + sizeof(DEVMODEW));
  return out;
}

void apply_job_settings(DEVMODEW* mode, const DEVMODEW& settings) {
  const DWORD given = settings.dmFields;
  if (given & DM_COPIES) mode->dmCopies = settings.dmCopies;
  if (given & DM_PRINTQUALITY) mode->dmPrintQuality = settings.dmPrintQuality;
  if (given & DM_DITHERTYPE) mode->dmDitherType = settings.dmDitherType;
  if (given & DM_FORMNAME) std::copy(std::begin(settings.dmFormName), std::end(settings.dmFormName), mode->dmFormName);
  if (given & DM_PAPERSIZE) mode->dmPaperSize = settings.dmPaperSize;
  if (given & DM_PAPERWIDTH) mode->dmPaperWidth = settings.dmPaperWidth;
  if (given & DM_PAPERLENGTH) mode->dmPaperLength = settings.dmPaperLength;
  mode->dmFields |= given;
}

Halftone job_halftone(const DEVMODEW& mode) {
  return (mode.dmFields & DM_DITHERTYPE) && mode.dmDitherType == DMDITHER_ERRORDIFFUSION ? Halftone::kErrorDiffusion
                                                                                         : Halftone::kThreshold;
}

}  // namespace platform
