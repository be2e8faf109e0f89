// LumoCompressor: turns a page image into blocks of the printer's run-length code.
//
// Code format (read by the printer's firmware, so fixed): every code starts with a
// byte whose two high bits give the kind and whose six low bits a count 1..63.
//   literal        count data bytes follow, copied as they are
//   0xFF run       count bytes 0xFF (printed)
//   0x00 run       count bytes 0x00 (white)
//   skipped lines  count whole blank lines
// The kind bits depend on the prefix set:
//   set 0: literal 0xC0, 0xFF run 0x80, 0x00 run 0x40, skipped 0x00
//   set 1: literal 0x00, 0xFF run 0x40, 0x00 run 0x80, skipped 0xC0
// The codes of a line cover exactly its bytes; blank lines between image lines and
// above the first are skipped-line codes; a count above 63 is written as codes of
// 63 and one with the rest. A block ends only at a line boundary, once it has grown
// past the block size; each block is tagged with the first image line it codes.
// Two-list mode puts the first half of the lines into the first list and the rest
// into the second (a labelling machine's two logos).
//
// With a log, every line's count of coded bytes is logged at PEDANT level (one line
// per raster line, so only when asked for).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/lumo_page_image.h"
#include "log/log_thread.h"
#include "markup/data_stream.h"

class LumoCompressor {
 public:
  // `log` may be null (nothing is logged); it must outlive the compressor.
  explicit LumoCompressor(const LumoPageImage& source, LogThread* log = nullptr);

  // False for a missing list or a prefix set other than 0 or 1. `splitLine`: the
  // line where the second part begins (0 when none); `partTwoLines`: the last line
  // coded minus the split line plus 1 (0 for an empty image). `oneList` 1: every
  // block goes to the first list.
  bool compress(LumoPageImage* list1, LumoPageImage* list2, unsigned blockMaxSize, int prefixSet,
                unsigned* splitLine, unsigned* partTwoLines, int oneList);

 private:
  void getNextBlock();
  void checkSize();
  void flush(LumoPageImage* list);
  void putCode(std::uint8_t prefix, unsigned count);
  void putZeroRun(unsigned count) { putCode(zeroPrefix_, count); }
  void putOnesRun(unsigned count) { putCode(onesPrefix_, count); }
  void putSkippedLines(unsigned count) { putCode(skipPrefix_, count); }
  void putLiteral(std::size_t start, std::size_t count);
  void step();
  bool atLineEnd() const { return position_ >= lineLength_; }
  std::uint8_t take() { return lineData_[position_++]; }

  const LumoPageImage& source_;
  LogThread* log_;
  LumoPageImage* list1_ = nullptr;
  LumoPageImage* list2_ = nullptr;
  std::unique_ptr<DataStream> dataStream1_;
  std::unique_ptr<DataStream> dataStream2_;
  DataStream* dataStreamTemp_ = nullptr;
  unsigned blockMaxSize_ = 1900;

  int state_ = 0;
  std::size_t lineIndex_ = 0;  // index of the current line + 1 (0: before the first)
  unsigned lineNumber_ = 0;
  const std::uint8_t* lineData_ = nullptr;
  std::size_t lineLength_ = 0;
  std::size_t position_ = 0;
  std::size_t bytesCoded_ = 0;

  unsigned zeroCount_ = 0;
  unsigned onesCount_ = 0;
  std::size_t literalCount_ = 0;
  std::size_t literalStart_ = 0;

  unsigned blockStartLine_ = 0;
  bool anyLineCoded_ = false;
  bool firstHalf_ = true;

  std::uint8_t literalPrefix_ = 0;
  std::uint8_t onesPrefix_ = 0;
  std::uint8_t zeroPrefix_ = 0;
  std::uint8_t skipPrefix_ = 0;
};
