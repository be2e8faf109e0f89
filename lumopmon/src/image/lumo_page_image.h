// LumoPageImage: the pixel lines of one label page, or a list of compressed image
// blocks. Each entry is tagged with its line number (a pixel line) or its start line
// (a block). Bit 7 of a byte is the leftmost of its eight dots; a set bit prints.
// Lines never sent are absent.
//
// Pixel lines are kept in increasing line order whatever order they arrive in, and
// a line sent twice replaces the earlier one, so the compressor always sees a
// well-formed page. Blocks keep the order they were added in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class LumoPageImage {
 public:
  // `resolution`: dots per 10 mm (60, 75, 80 or 120), carried for the device client.
  LumoPageImage(unsigned width, unsigned resolution, bool compressed, bool evenSize);

  // Decodes hexadecimal text into a line of width / 8 bytes (one more when the
  // even-size flag is set and that is odd): a short text leaves 0 bytes at the end,
  // a long one is cut, a character that is not a hex digit counts as 0, an unpaired
  // last character gives the high four bits.
  void addPixelLine(unsigned line, const char* text, std::size_t textLength);
  // Appends a block (a copy of the bytes) tagged with its start line.
  void addBlock(unsigned startLine, const std::uint8_t* bytes, std::size_t length);

  // Entry `index`: false when out of range.
  bool getEntry(std::size_t index, unsigned* tag, const std::uint8_t** data, std::size_t* length) const;
  std::size_t entryLength(std::size_t index) const;  // 0 when out of range
  std::size_t entryCount() const { return entries_.size(); }
  unsigned width() const { return width_; }
  unsigned resolution() const { return resolution_; }
  bool compressed() const { return compressed_; }
  bool evenSize() const { return evenSize_; }
  // The bytes of a pixel line as decoded (width / 8, plus the even-size byte).
  std::size_t lineBytes() const;

  // Cuts `n` dots off the right end: width = floor8(width - n) (0 when n is not
  // smaller), every entry becomes width / 8 bytes. Refused for a compressed or an
  // empty image.
  bool cropBy(unsigned n);
  // Moves every line `n` dots to the right, cutting what passes the row's end; the
  // width stays. Refused for a compressed image; an empty image has nothing to do.
  bool shiftRight(unsigned n);

  void clear() { entries_.clear(); }

 private:
  struct Entry {
    unsigned tag;
    std::vector<std::uint8_t> data;
  };
  unsigned width_;
  unsigned resolution_;
  bool compressed_;
  bool evenSize_;
  std::vector<Entry> entries_;
};
