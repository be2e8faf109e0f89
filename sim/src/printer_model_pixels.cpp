// The simulated printer's pixel memory writes and its printed labels (see
// printer_model.h).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "printer_model_state.h"
#include "sim/command_names.h"
#include "sim/label_files.h"
#include "sim/pixel_code.h"

namespace sim {

namespace pc = printer_code;

// Checks operands, handle and row width, then decodes all lines before writing the first. A block
// that cannot be decoded therefore leaves the memory unchanged.
std::string PrinterModel::PixelBlock(Exchange& x) {
  State& s = *state_;
  const Operand* handle = x.Find(pc::kBlockHandle, 1);
  const Operand* pixels = x.Find(pc::kPixelsPerRow, 1);
  const Operand* resolution = x.Find(pc::kResolution, 1);
  const Operand* firstRow = x.Find(pc::kFirstRow, 1);
  const Operand* compression = x.Find(pc::kCompression, 1);
  const Operand* data = x.Find(pc::kData, 1);
  if (!handle || !pixels || !resolution || !firstRow || !compression || !data || !x.write) {
    x.Nak(kReturnRefused, 0);
    return "pixels without all their operands -> " + NakText(kReturnRefused, 0);
  }
  std::ostringstream text;
  text << "pixels handle " << Hex32(ValueOf(*handle)) << " width " << ValueOf(*pixels) << " resolution "
       << ValueOf(*resolution) << " row " << ValueOf(*firstRow) << " compression " << ValueOf(*compression)
       << " bytes " << data->data.size() << " -> ";
  if (s.lockHandle == 0 || ValueOf(*handle) != s.lockHandle) {
    x.Nak(kReturnNoHandle, 0);
    return text.str() + NakText(kReturnNoHandle, 0);
  }
  // A line holds the whole bytes of the row width, as the page's lines do.
  const std::size_t lineBytes = ValueOf(*pixels) / 8;
  // Fewer than 8 pixels give 0 bytes, with which the loop over uncompressed data would not
  // advance.
  if (lineBytes == 0 || lineBytes > 0xFFFF) {
    x.Nak(kReturnRefused, 0);
    return text.str() + "no row width, " + NakText(kReturnRefused, 0);
  }
  DecodedBlock block;
  if (ValueOf(*compression) != 0) {
    block = DecodePixelBlock(data->data, s.options.prefixSet, lineBytes, ValueOf(*firstRow));
  } else {
    block.ok = true;
    // Counted in 64 bits so that passing the last row number is noticed: with first row 4294967295
    // a second line is refused instead of going to row 0.
    std::uint64_t row = ValueOf(*firstRow);
    for (std::size_t at = 0; at < data->data.size(); at += lineBytes, ++row) {
      if (row > UINT32_MAX) {
        // Drops the lines gathered so far and clears ok, so the whole block is refused below.
        block = DecodedBlock{};
        block.error = "rows past the last row number";
        break;
      }
      const auto end = data->data.begin() + static_cast<std::ptrdiff_t>(std::min(at + lineBytes, data->data.size()));
      Bytes line(data->data.begin() + static_cast<std::ptrdiff_t>(at), end);
      // Fills up a short last line with blank pixels, so that each line has the full length.
      line.resize(lineBytes, 0);
      block.lines.push_back({static_cast<std::uint32_t>(row), std::move(line)});
    }
  }
  if (!block.ok) {
    x.Nak(kReturnRefused, 0);
    return text.str() + block.error + ", " + NakText(kReturnRefused, 0);
  }
  bool cutWidth = false;
  bool cutRows = false;
  // Lines that fit are written even when others are cut, so the negative acknowledgement below
  // does not mean that the memory is unchanged.
  for (const auto& line : block.lines) {
    cutWidth = cutWidth || s.memory.HasDotsBeyondWidth(line.bytes);
    if (!s.memory.WriteLine(line.row, line.bytes)) cutRows = true;
  }
  text << block.lines.size() << " lines, ";
  if (cutRows || cutWidth) {
    // When both are cut, the rows decide the debug code and the text.
    const std::uint16_t debug = cutRows ? kDebugMemoryTooSmall : kDebugOutsideLabel;
    x.Nak(kReturnRefused, debug);
    return text.str() + (cutRows ? "rows beyond the memory cut, " : "dots beyond the head cut, ") +
           NakText(kReturnRefused, debug);
  }
  x.Ack();
  return text.str() + "acknowledged";
}

// Copies the memory into a picture without clearing it, so a second print gives the same label
// again.
std::string PrinterModel::PrintMemory() {
  State& s = *state_;
  LabelPicture picture;
  picture.width = s.memory.WidthPixels();
  const auto length = s.settings.find(pc::kLayoutLength);
  std::uint64_t rows = s.memory.UsedRows();
  if (length != s.settings.end() && length->second > 0) {
    // The length is in millimetres and the resolution in dots per centimetre: 50 at 120 gives 600
    // rows. A length of 0 counts as not set, and the rows used decide.
    rows = static_cast<std::uint64_t>(length->second) * s.head.resolution / 10;
  }
  // At least one row is printed, and none beyond the memory. The clamp needs a capacity of at
  // least 1.
  picture.height = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(rows, 1, s.memory.CapacityRows()));
  picture.dotsPerMetre = s.head.resolution * 100;
  for (std::uint32_t row = 0; row < picture.height; ++row) picture.rows.push_back(s.memory.Row(row));
  return PrintPicture(std::move(picture));
}

// Both kinds of label end here. The label is counted before the file is written, so a failed write
// still counts and also uses up its file number.
std::string PrinterModel::PrintPicture(LabelPicture picture) {
  State& s = *state_;
  std::string text = "label " + std::to_string(++s.labelsPrinted) + " (" + std::to_string(picture.width) + "x" +
                     std::to_string(picture.height) + ")";
  if (!s.folder.empty()) {
    // This number goes on from the files already in the folder, while labelsPrinted counts this
    // model's own labels, so the two can differ.
    const std::string name = LabelFileName(s.nextLabelNumber++);
    const std::string path = (std::filesystem::path(s.folder) / name).string();
    std::string error;
    if (WriteLabelPng(path, picture, &error)) {
      s.labelFiles.Add(path);
      text += " " + std::string(name);
    } else {
      text += " not written: " + error;
    }
  }
  // Moved last, after the text and the file have used the picture. With a folder set it is not
  // kept, so a long run does not fill the memory with pictures.
  if (s.folder.empty()) s.labels.push_back(std::move(picture));
  return text;
}

}  // namespace sim
