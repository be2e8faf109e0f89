/*
 * Stores an image as tagged byte vectors and edits them in place. Pixel lines arrive as hex text
 * and are decoded to a fixed length, then placed by line number, while blocks are simply appended.
 * Cropping and shifting rewrite the stored bytes of the entries, so they have to run before the
 * lines are read out for compression.
 */
#include "image/lumo_page_image.h"

#include <algorithm>

namespace {

std::uint8_t hexNibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return 0;
}

}  // namespace

LumoPageImage::LumoPageImage(unsigned width, unsigned resolution, bool compressed, bool evenSize)
    : width_(width), resolution_(resolution), compressed_(compressed), evenSize_(evenSize) {}

// For a width of 104 this gives 13 bytes, or 14 with the even-size flag. Dots beyond the last
// whole byte get no storage.
std::size_t LumoPageImage::lineBytes() const {
  std::size_t n = width_ / 8;
  if (evenSize_ && n % 2 == 1) ++n;
  return n;
}

void LumoPageImage::addPixelLine(unsigned line, const char* text, std::size_t textLength) {
  const std::size_t n = lineBytes();
  std::vector<std::uint8_t> data(n, 0);
  if (!text) textLength = 0;
  // Two digits make one byte, so the cut at 2 * n keeps data[i] within the line. With n = 2 the
  // text "ABC" becomes 0xAB 0xC0.
  textLength = std::min(textLength, 2 * n);
  for (std::size_t i = 0; 2 * i < textLength; ++i) {
    std::uint8_t high = hexNibble(text[2 * i]);
    std::uint8_t low = 2 * i + 1 < textLength ? hexNibble(text[2 * i + 1]) : 0;
    data[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  // Lines normally come in order: append; otherwise insert in place or replace.
  if (entries_.empty() || entries_.back().tag < line) {
    entries_.push_back({line, std::move(data)});
    return;
  }
  // The binary search relies on entries sorted by tag, which addBlock does not ensure, so pixel
  // lines and blocks should not share one image.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), line,
                             [](const Entry& e, unsigned l) { return e.tag < l; });
  if (it != entries_.end() && it->tag == line) {
    it->data = std::move(data);
  } else {
    entries_.insert(it, {line, std::move(data)});
  }
}

void LumoPageImage::addBlock(unsigned startLine, const std::uint8_t* bytes, std::size_t length) {
  entries_.push_back({startLine, std::vector<std::uint8_t>(bytes, bytes + length)});
}

bool LumoPageImage::getEntry(std::size_t index, unsigned* tag, const std::uint8_t** data, std::size_t* length) const {
  if (index >= entries_.size()) return false;
  const Entry& e = entries_[index];
  if (tag) *tag = e.tag;
  // The pointer leads into the entry itself and holds only until that entry is replaced, cropped,
  // shifted or cleared.
  if (data) *data = e.data.data();
  if (length) *length = e.data.size();
  return true;
}

std::size_t LumoPageImage::entryLength(std::size_t index) const {
  return index < entries_.size() ? entries_[index].data.size() : 0;
}

bool LumoPageImage::cropBy(unsigned n) {
  if (compressed_ || entries_.empty()) return false;
  // The comparison keeps the unsigned subtraction from wrapping. Width 100 cut by 10 leaves 90,
  // rounded down to 88 dots or 11 bytes.
  width_ = n < width_ ? (width_ - n) / 8 * 8 : 0;
  for (Entry& e : entries_) e.data.resize(width_ / 8, 0);
  return true;
}

bool LumoPageImage::shiftRight(unsigned n) {
  if (compressed_) return false;
  const std::size_t row = (width_ + 7) / 8;
  const std::size_t wholeBytes = n / 8;
  const unsigned bits = n % 8;
  for (Entry& e : entries_) {
    const std::vector<std::uint8_t>& old = e.data;
    // An even-padded line may be one byte longer than a row: it keeps up to two rows.
    const std::size_t limit = old.size() > row ? 2 * row : row;
    // The line grows by the shift rounded up to whole bytes, but not past the limit.
    const std::size_t newLength = std::min(old.size() + (n + 7) / 8, limit);
    std::vector<std::uint8_t> shifted(newLength, 0);
    for (std::size_t i = 0; i < old.size(); ++i) {
      std::size_t at = wholeBytes + i;
      if (at >= newLength) break;
      // Each old byte is spread over two new ones, joined with OR. For n = 12, wholeBytes is 1 and
      // bits is 4, so 0xFF in byte 0 becomes 0x0F in byte 1 and 0xF0 in byte 2.
      shifted[at] |= static_cast<std::uint8_t>(old[i] >> bits);
      if (bits != 0 && at + 1 < newLength) {
        shifted[at + 1] |= static_cast<std::uint8_t>(old[i] << (8 - bits));
      }
    }
    e.data = std::move(shifted);
  }
  return true;
}
