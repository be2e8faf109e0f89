// One pass over the page's bytes with one byte of look-ahead. States:
//   0 start of a line
//   100 one 0x00 taken, 101 a run of 0x00 (zeroCount_ >= 2)
//   200 one 0xFF taken, 201 a run of 0xFF (onesCount_ >= 2)
//   300 one literal byte, 301 a literal of literalCount_ bytes,
//   302 a literal followed by one 0xFF, 303 a literal followed by one 0x00
// A single 0x00 or 0xFF between other bytes stays inside the literal; two or more
// become a run.
#include "image/lumo_compressor.h"

namespace {
constexpr std::size_t kStreamChunk = 2048;
constexpr unsigned kMaxCount = 63;
constexpr const char* kModule = "lumocompressor";
}  // namespace

LumoCompressor::LumoCompressor(const LumoPageImage& source, LogThread* log) : source_(source), log_(log) {}

void LumoCompressor::putCode(std::uint8_t prefix, unsigned count) {
  while (count > 0) {
    unsigned n = count > kMaxCount ? kMaxCount : count;
    dataStreamTemp_->append(static_cast<std::uint8_t>(prefix | n));
    ++bytesCoded_;
    count -= n;
  }
}

void LumoCompressor::putLiteral(std::size_t start, std::size_t count) {
  while (count > 0) {
    std::size_t n = count > kMaxCount ? kMaxCount : count;
    dataStreamTemp_->append(static_cast<std::uint8_t>(literalPrefix_ | n));
    dataStreamTemp_->append(lineData_ + start, n);
    bytesCoded_ += n + 1;
    start += n;
    count -= n;
  }
}

void LumoCompressor::flush(LumoPageImage* list) {
  std::size_t size = dataStreamTemp_->getSize();
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size ? size : 1]);
  dataStreamTemp_->copyOut(bytes.get(), size);
  list->addBlock(blockStartLine_, bytes.get(), size);
  dataStreamTemp_->clear();
}

void LumoCompressor::checkSize() {
  if (dataStreamTemp_->getSize() > blockMaxSize_) flush(firstHalf_ ? list1_ : list2_);
}

void LumoCompressor::getNextBlock() {
  // The current line is used up (before the first line there is none).
  if (anyLineCoded_ && log_ && log_->level() >= LOG_PEDANT) {
    log_->printMessage(kModule, LOG_PEDANT, "line %u: %zu bytes coded", lineNumber_, bytesCoded_);
  }
  unsigned tag = 0;
  const std::uint8_t* data = nullptr;
  std::size_t length = 0;
  if (!source_.getEntry(lineIndex_, &tag, &data, &length)) {
    ++lineIndex_;
    return;
  }
  ++lineIndex_;
  // A page image keeps its lines sorted and unique; a list that is not is coded
  // without blank lines rather than with a wrapped count.
  unsigned blank = !anyLineCoded_ ? tag : tag > lineNumber_ ? tag - lineNumber_ - 1 : 0;
  if (blank > 0) putSkippedLines(blank);
  checkSize();
  if (dataStreamTemp_->getSize() == 0) blockStartLine_ = tag;
  lineNumber_ = tag;
  lineData_ = data;
  lineLength_ = length;
  position_ = 0;
  bytesCoded_ = 0;
  anyLineCoded_ = true;
  state_ = 0;
}

void LumoCompressor::step() {
  if (atLineEnd()) {
    switch (state_) {
      case 100: putZeroRun(1); break;
      case 101: putZeroRun(zeroCount_); break;
      case 200: putOnesRun(1); break;
      case 201: putOnesRun(onesCount_); break;
      case 300: putLiteral(literalStart_, 1); break;
      case 301: putLiteral(literalStart_, literalCount_); break;
      case 302:
      case 303: putLiteral(literalStart_, literalCount_ + 1); break;
      default: break;
    }
    getNextBlock();
    return;
  }
  const std::uint8_t b = take();
  auto startLiteral = [&] {
    literalStart_ = position_ - 1;
    literalCount_ = 1;
    state_ = 300;
  };
  switch (state_) {
    case 0:
      if (b == 0x00) {
        state_ = 100;
      } else if (b == 0xFF) {
        state_ = 200;
      } else {
        startLiteral();
      }
      break;
    case 100:
    case 101: {
      unsigned run = state_ == 100 ? 1 : zeroCount_;
      if (b == 0x00) {
        if (run == kMaxCount) {
          putZeroRun(kMaxCount);
          state_ = 100;
        } else {
          zeroCount_ = run + 1;
          state_ = 101;
        }
      } else {
        putZeroRun(run);
        if (b == 0xFF) {
          state_ = 200;
        } else {
          startLiteral();
        }
      }
      break;
    }
    case 200:
    case 201: {
      unsigned run = state_ == 200 ? 1 : onesCount_;
      if (b == 0xFF) {
        if (run == kMaxCount) {
          putOnesRun(kMaxCount);
          state_ = 200;
        } else {
          onesCount_ = run + 1;
          state_ = 201;
        }
      } else {
        putOnesRun(run);
        if (b == 0x00) {
          state_ = 100;
        } else {
          startLiteral();
        }
      }
      break;
    }
    case 300:
    case 301:
      if (b == 0x00) {
        state_ = 303;
      } else if (b == 0xFF) {
        state_ = 302;
      } else if (state_ == 301 && literalCount_ == kMaxCount) {
        putLiteral(literalStart_, kMaxCount);
        startLiteral();
      } else {
        ++literalCount_;
        state_ = 301;
      }
      break;
    case 302:
    case 303: {
      const std::uint8_t single = state_ == 302 ? 0xFF : 0x00;
      if (b == single) {
        // Two equal bytes: the literal ends before the first, a run starts with it.
        putLiteral(literalStart_, literalCount_);
        if (single == 0xFF) {
          onesCount_ = 2;
          state_ = 201;
        } else {
          zeroCount_ = 2;
          state_ = 101;
        }
      } else if (b == 0x00 || b == 0xFF) {
        // The single byte stays in the literal; the other value starts a run.
        putLiteral(literalStart_, literalCount_ + 1);
        state_ = b == 0x00 ? 100 : 200;
      } else {
        literalCount_ += 2;
        state_ = 301;
      }
      break;
    }
    default:
      break;
  }
}

bool LumoCompressor::compress(LumoPageImage* list1, LumoPageImage* list2, unsigned blockMaxSize, int prefixSet,
                              unsigned* splitLine, unsigned* partTwoLines, int oneList) {
  if (!list1 || !list2 || (prefixSet != 0 && prefixSet != 1)) return false;
  list1->clear();
  list2->clear();
  list1_ = list1;
  list2_ = list2;
  dataStream1_ = std::make_unique<DataStream>(kStreamChunk);
  dataStream2_ = std::make_unique<DataStream>(kStreamChunk);
  dataStreamTemp_ = dataStream1_.get();
  unsigned split = 0;
  if (splitLine) *splitLine = 0;
  if (partTwoLines) *partTwoLines = 0;
  blockMaxSize_ = blockMaxSize;
  // Set 0 is 0x004080C0 and set 1 is 0xC0804000, read from the lowest byte up.
  const std::uint32_t prefixes = prefixSet == 0 ? 0x004080C0u : 0xC0804000u;
  literalPrefix_ = static_cast<std::uint8_t>(prefixes);
  onesPrefix_ = static_cast<std::uint8_t>(prefixes >> 8);
  zeroPrefix_ = static_cast<std::uint8_t>(prefixes >> 16);
  skipPrefix_ = static_cast<std::uint8_t>(prefixes >> 24);
  firstHalf_ = true;
  state_ = 0;
  blockStartLine_ = 0;
  anyLineCoded_ = false;
  lineIndex_ = 0;
  lineNumber_ = 0;
  lineData_ = nullptr;
  lineLength_ = 0;
  position_ = 0;

  const std::size_t entries = source_.entryCount();
  if (entries == 0) return true;
  getNextBlock();
  bool splitMade = false;
  // lineIndex_ counts fetched lines, so the current line's index is lineIndex_ - 1.
  while (lineIndex_ - 1 < entries) {
    step();
    if (oneList != 1 && !splitMade && lineIndex_ - 1 < entries && lineIndex_ - 1 >= entries / 2 && position_ == 0) {
      flush(list1_);
      split = lineNumber_;
      blockStartLine_ = lineNumber_;
      dataStreamTemp_ = dataStream2_.get();
      firstHalf_ = false;
      splitMade = true;
    }
  }
  flush(firstHalf_ ? list1_ : list2_);
  if (splitLine) *splitLine = split;
  if (partTwoLines) *partTwoLines = lineNumber_ - split + 1;
  return true;
}
