// The simulated labelling machine's side of the printer model: logos stored in
// pieces, the layout that places them, the print order and the polls of the
// label loop (see printer_model.h).
#include <algorithm>
#include <sstream>

#include "printer_model_state.h"
#include "sim/command_names.h"
#include "sim/pixel_code.h"

namespace sim {

namespace pc = printer_code;

namespace {

// Lines of a logo: the whole bytes of the row width, padded to an even count as
// the labelling machine's page lines are.
std::size_t LogoLineBytes(std::uint32_t pixelsPerRow) {
  // A width of 300 pixels gives 37 whole bytes, padded to 38; 304 pixels gives 38 and needs no
  // padding. The division drops the pixels of an unfinished last byte.
  const std::size_t bytes = pixelsPerRow / 8;
  return bytes + bytes % 2;
}

// Decodes a complete logo; nothing with *error set when its bytes do not fit.
struct LogoBytes {
  std::uint32_t pixelsPerRow;
  std::uint32_t rows;
  std::uint16_t compression;
  // Refers to the caller's bytes, so a LogoBytes must not outlive them.
  const Bytes& data;
};

std::optional<PixelMemory> DecodeLogo(const LogoBytes& logo, int prefixSet, std::string* error) {
  // A narrower row has no whole byte. From 8 pixels on, the line length is at least 2, which the
  // loop over uncompressed data needs in order to advance.
  if (logo.pixelsPerRow < 8) {
    *error = "no row width";
    return std::nullopt;
  }
  const std::size_t lineBytes = LogoLineBytes(logo.pixelsPerRow);
  std::vector<PixelLine> lines;
  if (logo.compression != 0) {
    DecodedBlock block = DecodePixelBlock(logo.data, prefixSet, lineBytes, 0);
    if (!block.ok) {
      *error = block.error;
      return std::nullopt;
    }
    lines = std::move(block.lines);
  } else {
    // The declared rows decide the line length when they divide the data evenly: 380 bytes in 10
    // rows give 38 each. With 9 rows there is a remainder, so the length computed from the width
    // is used. Empty data also takes that length, which avoids a stride of 0.
    const std::size_t stride =
        logo.rows && logo.data.size() % logo.rows == 0 && !logo.data.empty() ? logo.data.size() / logo.rows : lineBytes;
    std::uint32_t row = 0;
    for (std::size_t at = 0; at < logo.data.size(); at += stride, ++row) {
      // The last line may be shorter than the stride, so its end is held to the end of the data.
      const auto end = logo.data.begin() + static_cast<std::ptrdiff_t>(std::min(at + stride, logo.data.size()));
      lines.push_back({row, Bytes(logo.data.begin() + static_cast<std::ptrdiff_t>(at), end)});
    }
  }
  std::uint32_t rows = logo.rows;
  // The picture takes the larger of the declared rows and those found in the data: 5 declared and
  // 7 found give 7, while 10 declared and 7 found give 10.
  for (const auto& line : lines) rows = std::max(rows, line.row + 1);
  if (rows > 1000000) {
    *error = "too many rows";
    return std::nullopt;
  }
  PixelMemory picture(logo.pixelsPerRow, rows);
  for (const auto& line : lines) picture.WriteLine(line.row, line.bytes);
  return picture;
}

// Copies `from` into `to` with its top left corner at (left, top); what falls
// outside `to` is dropped.
void Place(const PixelMemory& from, std::uint32_t left, std::uint32_t top, std::vector<Bytes>* to,
           std::uint32_t width) {
  // The sums are made in 64 bits, since a large top or left would wrap in 32 bits and land back
  // inside the picture.
  for (std::uint32_t y = 0; y < from.CapacityRows() && top + static_cast<std::uint64_t>(y) < to->size(); ++y) {
    Bytes& row = (*to)[top + y];
    for (std::uint32_t x = 0; x < from.WidthPixels() && left + static_cast<std::uint64_t>(x) < width; ++x) {
      // The highest bit of a byte is its leftmost pixel: x 10 is bit 0x20 of byte 1. Dots are only
      // added, so where two logos overlap both stay visible.
      if (from.Pixel(x, y)) row[(left + x) / 8] |= static_cast<std::uint8_t>(0x80 >> ((left + x) % 8));
    }
  }
}

}  // namespace

// Takes a logo whole or as a first piece, numbered middle pieces and a last piece. Each piece is
// appended to the stored logo, and the picture is decoded only when the data is complete. Until
// then the logo has no picture, and PrintMachineLabel leaves it out.
std::string PrinterModel::LogoPiece(Exchange& x) {
  State& s = *state_;
  const bool opens = x.code == pc::kLogo || x.code == pc::kLogoFirst;
  const Operand* data = x.Find(pc::kData, 1);
  std::ostringstream text;
  text << "logo " << (x.code == pc::kLogo ? "" : x.code == pc::kLogoFirst ? "first piece " : x.code == pc::kLogoLast ? "last piece " : "piece ");
  const auto refuse = [&](const std::string& why) {
    // A refusal also ends the series under way, so later pieces are out of order until a new first
    // piece arrives.
    s.logoInPieces.reset();
    x.Nak(kReturnRefused, 0);
    return text.str() + why + ", " + NakText(kReturnRefused, 0);
  };
  if (!x.write || !data) return refuse("-> no data");
  std::uint32_t number = 0;
  if (opens) {
    const Operand* numberOperand = x.Find(pc::kLogoNumber, 1);
    const Operand* pixels = x.Find(pc::kPixelsPerRow, 1);
    const Operand* rows = x.Find(pc::kRows, 1);
    const Operand* compression = x.Find(pc::kCompression, 1);
    if (!numberOperand || !pixels || !rows || !compression) return refuse("-> operands missing");
    number = ValueOf(*numberOperand);
    Logo logo;
    logo.pixelsPerRow = ValueOf(*pixels);
    logo.rows = ValueOf(*rows);
    logo.compression = static_cast<std::uint16_t>(ValueOf(*compression));
    logo.data = data->data;
    // Replaces a logo of the same number at once, so its old picture is gone before the new one is
    // complete.
    s.logos[number] = std::move(logo);
    text << number << " width " << ValueOf(*pixels) << " rows " << ValueOf(*rows) << " compression "
         << ValueOf(*compression) << " bytes " << data->data.size();
    s.logoInPieces = number;
    // The opening piece carries no index, so the next one must be 1. A logo in four parts runs:
    // first, 1, 2 and last with 3.
    s.nextPiece = 1;
  } else {
    const Operand* index = x.Find(pc::kPieceIndex, 1);
    // A repeated or skipped piece is refused, since appending it would shift the data behind it.
    if (!s.logoInPieces || !index || ValueOf(*index) != s.nextPiece) return refuse("-> out of order");
    number = *s.logoInPieces;
    Logo& logo = s.logos[number];
    logo.data.insert(logo.data.end(), data->data.begin(), data->data.end());
    text << ValueOf(*index) << " of logo " << number << " bytes " << data->data.size();
    ++s.nextPiece;
  }
  if (x.code == pc::kLogo || x.code == pc::kLogoLast) {
    s.logoInPieces.reset();
    std::string error;
    Logo& logo = s.logos[number];
    logo.picture = DecodeLogo({logo.pixelsPerRow, logo.rows, logo.compression, logo.data}, s.options.prefixSet, &error);
    if (!logo.picture) {
      // The logo is removed so that undecodable data does not stay stored. The reference to it
      // must not be used after this.
      s.logos.erase(number);
      return refuse(" -> " + error);
    }
    text << " -> logo " << number << " stored";
  } else {
    text << " ->";
  }
  x.Ack();
  return text.str() + " acknowledged";
}

// Walks the flat operand list, using the depth to rebuild its structure: depth 1 describes the
// layout or opens a field, and depth 2 fills in the field opened last. A layout is stored only
// after the whole list has passed the checks, and replaces one with the same number.
std::string PrinterModel::LayoutList(Exchange& x) {
  State& s = *state_;
  Layout layout;
  std::optional<std::uint32_t> number;
  Layout::Field* field = nullptr;
  for (const auto& operand : x.operands) {
    if (operand.depth == 1) {
      // Each operand at depth 1 closes the open field. This also keeps the pointer from being used
      // after emplace_back has moved the fields.
      field = nullptr;
      switch (operand.code) {
        case pc::kLayoutNumber: number = ValueOf(operand); break;
        case pc::kRight: layout.width = ValueOf(operand); break;
        case pc::kBottom: layout.height = ValueOf(operand); break;
        case pc::kField:
          layout.fields.emplace_back();
          field = &layout.fields.back();
          break;
        default: break;
      }
    } else if (operand.depth == 2 && field) {
      if (operand.code == pc::kLeft) field->left = ValueOf(operand);
      if (operand.code == pc::kTop) field->top = ValueOf(operand);
      if (operand.code == pc::kFieldSource) field->source = static_cast<std::uint16_t>(ValueOf(operand));
    }
  }
  // PrintMachineLabel allocates its picture from these sizes, so the limits bound that memory.
  // Zero passes here and is raised to 1 when printing.
  if (!x.write || !number || layout.width > 100000 || layout.height > 1000000) {
    x.Nak(kReturnRefused, 0);
    return "layout -> " + NakText(kReturnRefused, 0);
  }
  std::ostringstream text;
  text << "layout " << *number << " " << layout.width << "x" << layout.height << " fields " << layout.fields.size()
       << " -> acknowledged";
  // Moved only after the text has read the sizes and the number of fields.
  s.layouts[*number] = std::move(layout);
  x.Ack();
  return text.str();
}

// Stores the order and prints one label at once. The order stays in force, so later label state
// polls print it again. Logos that are not stored do not cause a refusal; the record then tells
// what was printed.
std::string PrinterModel::PrintOrder(Exchange& x) {
  State& s = *state_;
  const Operand* first = x.Find(pc::kFirstLogo, 1);
  const Operand* second = x.Find(pc::kSecondLogo, 1);
  const Operand* layout = x.Find(pc::kLayoutReference, 1);
  if (!x.write || !first || !second) {
    x.Nak(kReturnRefused, 0);
    return "print order -> " + NakText(kReturnRefused, 0);
  }
  // Both logos are set together, because PrintMachineLabel reads the second whenever the first is
  // present.
  s.firstLogo = ValueOf(*first);
  s.secondLogo = ValueOf(*second);
  // A reference below the offset would wrap in the subtraction, so it leaves the earlier layout
  // number in place.
  if (layout && ValueOf(*layout) >= kLayoutReferenceOffset) s.layoutNumber = ValueOf(*layout) - kLayoutReferenceOffset;
  std::ostringstream text;
  text << "print order logos " << *s.firstLogo << " " << *s.secondLogo;
  if (layout) text << " layout " << ValueOf(*layout);
  text << " -> " << PrintMachineLabel();
  x.Ack();
  return text.str();
}

// Polls of both kinds draw on the same pending count. With two pending polls, two label state
// reads answer busy and the third answers applied.
std::string PrinterModel::MachinePoll(Exchange& x) {
  State& s = *state_;
  const bool pending = s.faults.TakePendingPoll();
  if (x.code == pc::kReadiness) {
    const std::uint32_t value = pending ? kNotReady : kReadyForPosition;
    x.Answer(value);
    return "readiness -> " + std::to_string(value);
  }
  const std::uint32_t value = pending ? kLabelBusy : kLabelApplied;
  x.Answer(value);
  std::string text = "label state -> " + std::to_string(value);
  // Each read that reports an applied label prints one, provided an order was given, so polling
  // drives the label loop.
  if (!pending && s.firstLogo) text += ", " + PrintMachineLabel();
  return text;
}

std::string PrinterModel::LabellingPosition(Exchange& x) {
  State& s = *state_;
  if (!x.write) {
    // Reading a position that was not set yet creates it with 0.
    x.Answer(s.settings[pc::kLabellingPosition]);
    return "labelling position -> " + std::to_string(s.settings[pc::kLabellingPosition]);
  }
  s.settings[pc::kLabellingPosition] = x.Value();
  x.Ack();
  return "labelling position " + std::to_string(x.Value()) + " -> " + PrintMachineLabel();
}

// Chooses two logos and a layout, draws them into one picture and passes it to PrintPicture.
// Returns the text for the record, also when there is nothing to print.
std::string PrinterModel::PrintMachineLabel() {
  State& s = *state_;
  // The print order's logos, or else the two stored last (lowest numbers first).
  std::vector<std::uint32_t> numbers;
  if (s.firstLogo) {
    numbers = {*s.firstLogo, *s.secondLogo};
  } else {
    for (const auto& [number, logo] : s.logos) numbers.push_back(number);
    if (numbers.size() > 2) numbers.erase(numbers.begin(), numbers.end() - 2);
  }
  // The slots stand for first and second logo. A missing or undecoded logo leaves its slot null
  // instead of moving the other one up, so the field sources still match.
  const PixelMemory* pictures[2] = {nullptr, nullptr};
  for (std::size_t i = 0; i < numbers.size() && i < 2; ++i) {
    const auto it = s.logos.find(numbers[i]);
    if (it != s.logos.end() && it->second.picture) pictures[i] = &*it->second.picture;
  }
  if (!pictures[0] && !pictures[1]) return "no logos to print";
  const Layout* layout = nullptr;
  // A chosen number without a stored layout leaves layout null, and the logos are stacked. The
  // last stored entry is used only when no number was chosen.
  if (s.layoutNumber) {
    const auto it = s.layouts.find(*s.layoutNumber);
    if (it != s.layouts.end()) layout = &it->second;
  } else if (!s.layouts.empty()) {
    layout = &s.layouts.rbegin()->second;
  }
  LabelPicture picture;
  // The resolution counts dots per centimetre, so 120 becomes 12000 dots per metre.
  picture.dotsPerMetre = s.head.resolution * 100;
  struct Placement {
    const PixelMemory* logo;
    std::uint32_t left, top;
  };
  std::vector<Placement> placements;
  if (layout && !layout->fields.empty()) {
    picture.width = layout->width;
    picture.height = layout->height;
    for (const auto& field : layout->fields) {
      // A field with another source, or whose logo is missing, is left empty.
      const PixelMemory* logo = field.source == pc::kFirstLogo ? pictures[0] : field.source == pc::kSecondLogo ? pictures[1] : nullptr;
      if (logo) placements.push_back({logo, field.left, field.top});
    }
  } else {
    // Without fields the logos are stacked at the left edge: 300x100 above 200x50 gives a picture
    // of 300x150, with the second logo at row 100.
    std::uint32_t top = 0;
    for (const PixelMemory* logo : pictures) {
      if (!logo) continue;
      placements.push_back({logo, 0, top});
      picture.width = std::max(picture.width, logo->WidthPixels());
      top += logo->CapacityRows();
    }
    picture.height = top;
  }
  // A PNG image cannot have a width or height of 0.
  picture.width = std::max<std::uint32_t>(picture.width, 1);
  picture.height = std::max<std::uint32_t>(picture.height, 1);
  // Rounded up to whole bytes, so 300 pixels take 38 bytes and Place can reach the last pixel.
  picture.rows.assign(picture.height, Bytes((picture.width + 7) / 8, 0));
  for (const auto& placement : placements) Place(*placement.logo, placement.left, placement.top, &picture.rows, picture.width);
  return PrintPicture(std::move(picture));
}

}  // namespace sim
