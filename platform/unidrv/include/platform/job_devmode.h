// A job's device mode as the driver stand-in handles it: the public part (the
// spooler's DEVMODEW) and the rendering plug-in's private block behind it, as many
// bytes as dmDriverExtra says, starting dmSize bytes after the record's start.
//
// DEVMODEW has no member initialisers: every device mode the driver makes starts
// from blank_devmode(), which states what an empty one means (one copy).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/label_image_reader.h"
#include "platform/winspool_types.h"

namespace platform {

struct JobDevmode {
  DEVMODEW devmode;
  std::vector<std::uint8_t> private_block;  // empty: none
};

// All fields zero but dmSize (sizeof(DEVMODEW)), dmSpecVersion and dmCopies (1).
DEVMODEW blank_devmode();

// Reads a device mode from `n` bytes at `data`: a public part shorter than
// DEVMODEW (an older version) is taken as far as it goes, the rest blank; a longer
// one is cut to DEVMODEW. Nothing, with a message, when dmSize does not reach the
// fields mask or dmSize + dmDriverExtra exceeds `n` (the spooler's own rule).
std::optional<JobDevmode> split_devmode(const void* data, std::size_t n, std::string* error);

// The bytes of a device mode: DEVMODEW with dmSize = sizeof(DEVMODEW) and
// dmDriverExtra = the private block's size (at most 65535 bytes), then the block.
std::vector<std::uint8_t> join_devmode(const JobDevmode& mode);

// Writes the fields that `settings` marks in its dmFields (copies, form, paper size,
// resolution, dither type) over `mode`, as an application's print dialog changes a
// printer's default settings for one job.
void apply_job_settings(DEVMODEW* mode, const DEVMODEW& settings);

// How the job turns grey into dots: error diffusion when the mode asks for it
// (DM_DITHERTYPE with DMDITHER_ERRORDIFFUSION), the mid-grey threshold otherwise.
Halftone job_halftone(const DEVMODEW& mode);

}  // namespace platform
