// The chunks live in a vector of owned blocks: byte n is in chunk n / chunkSize at
// offset n % chunkSize, a new chunk is allocated only when a byte falls past the last.
#include "markup/data_stream.h"

#include <algorithm>
#include <cstring>

// A size of 0 becomes 1, because the other methods divide by chunkSize_. One chunk exists from the
// start, and clear relies on keeping it.
DataStream::DataStream(std::size_t chunkSize) : chunkSize_(chunkSize ? chunkSize : 1) {
  chunks_.push_back(std::make_unique<std::uint8_t[]>(chunkSize_));
}

void DataStream::append(std::uint8_t byte) {
  std::size_t chunk = size_ / chunkSize_;
  if (chunk == chunks_.size()) chunks_.push_back(std::make_unique<std::uint8_t[]>(chunkSize_));
  chunks_[chunk][size_ % chunkSize_] = byte;
  ++size_;
}

// Fills the rest of the current chunk, then goes on in new ones. With chunks of 4 and a size of 3,
// six bytes are copied as 1, 4 and 1, leaving a size of 9.
void DataStream::append(const void* bytes, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  while (n > 0) {
    std::size_t chunk = size_ / chunkSize_;
    if (chunk == chunks_.size()) chunks_.push_back(std::make_unique<std::uint8_t[]>(chunkSize_));
    std::size_t offset = size_ % chunkSize_;
    std::size_t take = std::min(n, chunkSize_ - offset);
    std::memcpy(chunks_[chunk].get() + offset, p, take);
    p += take;
    n -= take;
    size_ += take;
  }
}

void DataStream::append(std::string_view text) { append(text.data(), text.size()); }

bool DataStream::byteAt(std::size_t n, std::uint8_t* byte) const {
  if (n >= size_) return false;
  *byte = chunks_[n / chunkSize_][n % chunkSize_];
  return true;
}

// Clipping n to size_ first keeps the walk inside the allocated chunks; the destination needs room
// for the clipped count only, and no NUL is added.
std::size_t DataStream::copyOut(void* destination, std::size_t n) const {
  n = std::min(n, size_);
  auto* out = static_cast<std::uint8_t*>(destination);
  std::size_t done = 0;
  for (std::size_t chunk = 0; done < n; ++chunk) {
    std::size_t take = std::min(chunkSize_, n - done);
    std::memcpy(out + done, chunks_[chunk].get(), take);
    done += take;
  }
  return n;
}

std::string DataStream::str() const {
  std::string out(size_, '\0');
  copyOut(out.data(), size_);
  return out;
}

void DataStream::clear() {
  // The old bytes stay in the first chunk, but with size_ at 0 they can no longer be read and are
  // overwritten by the next append.
  chunks_.resize(1);
  size_ = 0;
}
