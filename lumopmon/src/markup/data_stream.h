// DataStream: a growable byte buffer made of fixed-size chunks, so that appending
// never moves what was written before. The markup parser collects text and names
// in it, handlers write their error texts into it, and the compressor writes its
// blocks into it. One owner; not shared between threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DataStream {
 public:
  // The users create 256, 2048 or 8192; any size above 0 works.
  explicit DataStream(std::size_t chunkSize);
  DataStream(const DataStream&) = delete;
  DataStream& operator=(const DataStream&) = delete;
  DataStream(DataStream&&) noexcept = default;
  DataStream& operator=(DataStream&&) noexcept = default;

  void append(std::uint8_t byte);
  void append(const void* bytes, std::size_t n);
  void append(std::string_view text);

  // The byte at `n`; false when `n` is not below the size.
  bool byteAt(std::size_t n, std::uint8_t* byte) const;
  std::size_t getSize() const { return size_; }
  std::size_t chunkSize() const { return chunkSize_; }
  // Copies the first min(n, size) bytes; answers how many were copied.
  std::size_t copyOut(void* destination, std::size_t n) const;
  // The whole content as one string.
  std::string str() const;
  // Empties the stream, keeping its first chunk.
  void clear();

 private:
  std::size_t chunkSize_;
  std::size_t size_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
};
