/*
 * Host bytes gather in one pending buffer, by the rules of the current mode, until they form a
 * whole frame; the frame is then recorded, carried out and turned into an answer string. A set-up
 * frame sizes the pixel memory, row frames fill it and a print copies it into a picture, so a host
 * must keep that order. Feed and the accessors take the lock and the private methods run under it,
 * so a private method must not call a public one. Silence and a prepared answer act only on the
 * finished answer.
 */
#include "compact_printer.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "sim/label_files.h"
#include "sim/pixel_code.h"

namespace sim {
namespace {
constexpr std::uint8_t kSoh = 0x01, kAddress = 0x30, kEtb = 0x17, kNak = 0x15, kEsc = 0x1B;
constexpr std::uint32_t kEpsonRate = 9600;
constexpr int kPrefixSet = 0;  // the compact printer reads the run-length code with prefix set 0
constexpr std::array<std::uint32_t, 5> kRates = {9600, 19200, 38400, 57600, 115200};

// Argument bytes of each ETB-closed command.
int CommandArgs(std::uint8_t c) {
  switch (c) {
    case 0x4B: case 0x52: case 0x28: case 0x27: return 0;
    case 0x49: case 0x29: case 0x2C: return 1;
    case 0x2D: case 0x26: return 2;
    default: return -1;
  }
}

std::string Etb() { return std::string(1, static_cast<char>(kEtb)); }
}  // namespace

CompactPrinter::CompactPrinter(CompactOptions options) : options_(std::move(options)) {
  // Labels of an earlier run on the same folder stay; numbering goes on after them.
  if (!options_.outFolder.empty()) nextLabelNumber_ = NextLabelNumber(options_.outFolder);
}

std::string CompactPrinter::Feed(std::uint8_t byte, std::uint32_t baud, std::uint32_t otherBaud) {
  std::lock_guard lock(lock_);
  std::string answer = FeedLocked(byte, baud, otherBaud);
  // Only a real answer uses up the prepared one, so ESC sequences and unfinished frames leave it
  // waiting. The frame has already taken effect here, so a silent printer still records frames,
  // prints and changes mode.
  if (answer.empty()) return answer;
  if (haveNextAnswer_) {
    haveNextAnswer_ = false;
    answer = nextAnswer_;
  }
  return options_.silent ? std::string() : answer;
}

std::string CompactPrinter::FeedLocked(std::uint8_t byte, std::uint32_t baud, std::uint32_t otherBaud) {
  const auto heard = [&](std::uint32_t rate) { return baud == 0 || baud == rate || otherBaud == rate; };
  if (options_.mode == CompactMode::kEpson) {
    if (!heard(kEpsonRate)) return {};
    return FeedEpson(byte);
  }
  if (!heard(options_.industrialRate)) {
    pending_.clear();  // garbage at a wrong rate breaks the frame being read
    return {};
  }
  return FeedIndustrial(byte);
}

std::string CompactPrinter::FeedEpson(std::uint8_t byte) {
  if (pending_.empty() && byte != kEsc) return {};
  pending_.push_back(byte);
  if (pending_.size() == 2 && pending_[1] == 0x40) {
    frames_.push_back(pending_);
    pending_.clear();
    resetSeen_ = true;
    resetAt_ = std::chrono::steady_clock::now();
  } else if (pending_.size() == 2 && pending_[1] != 0x69) {
    pending_.clear();
  } else if (pending_.size() == 3) {
    frames_.push_back(pending_);
    // The time runs from the "@" to the rate byte n, not to the second ESC. With n = 3 the printer
    // goes to 57600; n = 5 or more is recorded but leaves it in Epson mode.
    const bool atOnce = std::chrono::steady_clock::now() - resetAt_ < std::chrono::milliseconds(100);
    if (resetSeen_ && atOnce && pending_[2] < kRates.size()) {
      options_.mode = CompactMode::kIndustrial;
      options_.industrialRate = kRates[pending_[2]];
    }
    pending_.clear();
  }
  return {};
}

std::string CompactPrinter::FeedIndustrial(std::uint8_t byte) {
  if (pending_.empty() && byte != kSoh && byte != kEsc) return {};
  pending_.push_back(byte);
  const Bytes& f = pending_;
  // An ESC counts only as a frame's first byte; inside a SOH frame it is plain data.
  if (f[0] == kEsc) {  // a reset takes the printer back to Epson mode
    if (f.size() == 2) {
      frames_.push_back(f);
      if (f[1] == 0x40) {
        options_.mode = CompactMode::kEpson;
        resetSeen_ = true;
      }
      pending_.clear();
    }
    return {};
  }
  if (f.size() >= 2 && f[1] != kAddress) {
    pending_.clear();
    return {};
  }
  if (f.size() < 3) return {};
  const std::uint8_t c = f[2];
  bool complete = false;
  // The third byte is either a command or the high byte of a length, so lengths stay below 0x1000
  // and no command may be under 0x10.
  if (c < 0x10) {  // length-counted pixel memory frame
    if (f.size() >= 4) {
      const size_t n = (size_t{f[2]} << 8) | f[3];
      // n counts everything after the length, check byte included: n = 8 ends at 12 bytes. With n
      // = 0 the check byte still follows, giving 5.
      complete = f.size() == 4 + (n == 0 ? 1 : n);
    }
  } else if (c == kEtb) {
    complete = true;
  } else {
    const int args = CommandArgs(c);
    // Two arguments, as for 0x26, make 3 + 2 + 1 = 6 bytes. An unknown command has no known
    // length, so it is complete at once; its remaining bytes are skipped until a SOH or ESC.
    if (args < 0 || f.size() == static_cast<size_t>(3 + args + 1)) {
      if (args >= 0 && f.back() != kEtb) {  // a frame without its ETB
        pending_.clear();
        return std::string(1, 'x') + Etb();
      }
      complete = true;
    }
  }
  if (!complete) return {};
  Bytes frame = std::move(pending_);
  pending_.clear();
  frames_.push_back(frame);
  return Answer(frame);
}

std::string CompactPrinter::Answer(const Bytes& f) {
  const std::uint8_t c = f[2];
  if (c < 0x10) return AnswerBinary(f);
  switch (c) {
    case kEtb:
      if (busyPolls_ > 0) {
        --busyPolls_;
        return "z" + Etb();
      }
      return Etb();
    case 0x4B:
      return "K" + std::string(options_.status.begin(), options_.status.end()) + Etb();
    case 0x49:
      return "G" + options_.version + Etb();
    case 0x52:
      Print();
      return Etb();
    case 0x26:
      lines_ = static_cast<std::uint16_t>((f[3] << 8) | f[4]);
      // Without rows a print makes no picture and pixel data is dropped, until a set-up allocates
      // them again.
      rows_.clear();
      return Etb();
    case 0x28: case 0x27: case 0x29: case 0x2D: case 0x2C:
      return Etb();
    default:
      return "y" + Etb();
  }
}

std::string CompactPrinter::AnswerBinary(const Bytes& f) {
  std::uint8_t x = 0;
  // The check covers SOH and address too: end of image 01 30 00 00 closes with 31.
  for (size_t i = 0; i + 1 < f.size(); ++i) x ^= f[i];
  if (x != f.back()) return std::string(1, static_cast<char>(kNak)) + Etb();
  const size_t n = (size_t{f[2]} << 8) | f[3];
  if (n == 0) return Etb();  // end of image
  const std::uint16_t line = static_cast<std::uint16_t>((f[4] << 8) | f[5]);
  if (line == 0) {  // set-up: 00 00 m p p h l
    if (n != 8) return std::string(1, static_cast<char>(kNak)) + Etb();
    compression_ = f[6];
    pixelsPerRow_ = static_cast<std::uint16_t>((f[7] << 8) | f[8]);
    lines_ = static_cast<std::uint16_t>((f[9] << 8) | f[10]);
    // The row size rounds up while the line size below rounds down: a width of 60 gives rows of 8
    // bytes and lines of 7, which fit, and the last 4 dots stay blank.
    rows_.assign(lines_, Bytes((pixelsPerRow_ + 7) / 8, 0));
    return Etb();
  }
  // A line holds the whole bytes of the row width, as the sender's page lines do;
  // the data fills rows from the frame's line number (1 is the top row) on.
  const size_t lineBytes = pixelsPerRow_ / 8;
  // A width below 8, or no set-up yet, gives 0, and the plain loop below would never advance.
  if (lineBytes == 0) return Etb();
  const Bytes data(f.begin() + 6, f.end() - 1);
  const std::uint32_t firstRow = line - 1u;
  std::vector<PixelLine> decoded;
  if (compression_ != 0) {
    DecodedBlock block = DecodePixelBlock(data, kPrefixSet, lineBytes, firstRow);
    if (!block.ok) return "y" + Etb();  // malformed code: nothing of it is used
    decoded = std::move(block.lines);
  } else {
    for (size_t at = 0; at < data.size(); at += lineBytes) {
      const size_t end = std::min(at + lineBytes, data.size());
      decoded.push_back({static_cast<std::uint32_t>(firstRow + at / lineBytes), Bytes(data.begin() + at, data.begin() + end)});
    }
  }
  for (const PixelLine& l : decoded) {
    if (l.row >= rows_.size()) break;
    std::copy(l.bytes.begin(), l.bytes.end(), rows_[l.row].begin());
  }
  return Etb();
}

void CompactPrinter::Print() {
  // Printing does not empty the pixel memory, so a second print without new data gives the same
  // picture again.
  if (rows_.empty()) return;
  LabelPicture picture;
  picture.width = pixelsPerRow_;
  picture.height = static_cast<std::uint32_t>(rows_.size());
  picture.dotsPerMetre = 8000;  // 203 dots per inch
  picture.rows = rows_;
  printed_.push_back(picture);
  if (!options_.outFolder.empty()) {
    std::string error;
    WriteLabelPng(options_.outFolder + "/" + LabelFileName(nextLabelNumber_++), picture, &error);
  }
}

void CompactPrinter::SetBusyPolls(int count) { std::lock_guard lock(lock_); busyPolls_ = count; }
void CompactPrinter::SetStatus(const Bytes& status) { std::lock_guard lock(lock_); options_.status = status; }
void CompactPrinter::SetSilent(bool silent) { std::lock_guard lock(lock_); options_.silent = silent; }
void CompactPrinter::SetNextAnswer(const std::string& bytes) {
  std::lock_guard lock(lock_);
  nextAnswer_ = bytes;
  // The flag is separate so that empty bytes can stand for one withheld answer.
  haveNextAnswer_ = true;
}
CompactMode CompactPrinter::Mode() const { std::lock_guard lock(lock_); return options_.mode; }
std::uint32_t CompactPrinter::IndustrialRate() const { std::lock_guard lock(lock_); return options_.industrialRate; }
std::vector<Bytes> CompactPrinter::Frames() const { std::lock_guard lock(lock_); return frames_; }
void CompactPrinter::ClearFrames() { std::lock_guard lock(lock_); frames_.clear(); }
std::vector<LabelPicture> CompactPrinter::Printed() const { std::lock_guard lock(lock_); return printed_; }

}  // namespace sim
