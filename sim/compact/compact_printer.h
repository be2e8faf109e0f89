// The simulated compact 58 printer, independent of the line it is reached on.
// Bytes go in with the rate they arrived at (0 on USB, where rates do not
// matter); answer bytes come out, one whole answer at a time.
//
// It speaks the printer's short frames: SOH, "0", a command and ETB (poll,
// status, version, print, mode byte, value, offsets, clear memory, switch rate),
// and the length-counted pixel-memory frames closed by a check byte (XOR of the
// bytes before it): end of image, set-up, and pixel rows from a line number on.
// Each is answered with ETB, "K" status ETB, "G" version ETB, "z" ETB while busy,
// NAK ETB for a wrong check byte, "y" ETB for a command it does not know.
//
// Modes: in industrial mode it hears only bytes at its industrial rate; in Epson
// mode it hears only bytes at 9600 and stays silent until ESC "@" followed by
// ESC "i" n switches it to industrial mode at the n-th rate of 9600, 19200,
// 38400, 57600, 115200. The ESC "i" must follow the reset at once (within 100
// ms); after a pause the printer has left its reset state.
//
// A print turns the pixel memory into a picture (rows of pixels per row dots, the
// line count of the set-up) written as label-NNNNNN.png into the output folder
// when one is set, numbered on after the labels already there. Pixel data is rows of whole bytes (pixels per row / 8), plain
// or, when the set-up asks for compression, in the run-length code of
// sim/pixel_code.h with prefix set 0; a malformed block is answered "y" ETB and
// nothing of it is used. Blocks may come in any order: each lands at its line.
//
// Threads: Feed runs on the line's thread; the accessors and setters may be
// called from any thread.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/device_core.h"
#include "sim/label_png.h"

namespace sim {

enum class CompactMode { kIndustrial, kEpson };

struct CompactOptions {
  CompactMode mode = CompactMode::kIndustrial;
  std::uint32_t industrialRate = 115200;
  Bytes status = {0x40};           // the status bytes of a status answer
  std::string version = "58 V1.05";  // the text after "G"
  bool silent = false;             // answers nothing at all
  std::string outFolder;           // where printed labels go; empty: nowhere
};

class CompactPrinter {
 public:
  explicit CompactPrinter(CompactOptions options = {});

  // One byte from the host at `baud` (0: any), or at one of two rates when it
  // came while the host changed the rate; the answer to send back, if a frame
  // ended with it.
  std::string Feed(std::uint8_t byte, std::uint32_t baud) { return Feed(byte, baud, baud); }
  std::string Feed(std::uint8_t byte, std::uint32_t baud, std::uint32_t otherBaud);

  // The next `count` polls answer busy ("z").
  void SetBusyPolls(int count);
  void SetStatus(const Bytes& status);
  void SetSilent(bool silent);
  // The next answer is replaced by these bytes (tests of broken answers).
  void SetNextAnswer(const std::string& bytes);

  CompactMode Mode() const;
  std::uint32_t IndustrialRate() const;
  // Every frame heard, as sent (ESC sequences included), in order.
  std::vector<Bytes> Frames() const;
  void ClearFrames();
  // Pictures printed so far.
  std::vector<LabelPicture> Printed() const;

 private:
  std::string FeedLocked(std::uint8_t byte, std::uint32_t baud, std::uint32_t otherBaud);
  std::string FeedEpson(std::uint8_t byte);
  std::string FeedIndustrial(std::uint8_t byte);
  std::string Answer(const Bytes& frame);
  std::string AnswerBinary(const Bytes& frame);
  void Print();

  mutable std::mutex lock_;
  CompactOptions options_;
  Bytes pending_;         // the frame being read
  bool resetSeen_ = false;
  std::chrono::steady_clock::time_point resetAt_;
  int busyPolls_ = 0;
  std::string nextAnswer_;
  bool haveNextAnswer_ = false;
  std::vector<Bytes> frames_;
  // Pixel memory.
  std::uint16_t lines_ = 0;
  std::uint16_t pixelsPerRow_ = 0;
  std::uint8_t compression_ = 0;
  std::vector<Bytes> rows_;
  std::vector<LabelPicture> printed_;
  int nextLabelNumber_ = 1;
};

}  // namespace sim
