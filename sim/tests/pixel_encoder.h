// A writer of the printers' run-length code for the tests, written from the
// code's description (the compressor's state machine: runs of two or more 0x00
// or 0xFF bytes become run codes, single ones stay inside literals, counts above
// 63 are split, blank lines become skipped-line codes, and a block is closed at
// a line boundary once it is larger than the block size). It is the tests'
// independent peer of the printer's reader.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "sim/pixel_code.h"

namespace sim_test {

using sim::Bytes;

struct CodedBlock {
  std::uint32_t firstRow = 0;
  Bytes code;
};

class PixelEncoder {
 public:
  PixelEncoder(int prefixSet, std::size_t blockMax) : p_(*sim::PrefixesOf(prefixSet)), blockMax_(blockMax) {}

  // Lines in increasing row order.
  std::vector<CodedBlock> Encode(const std::vector<sim::PixelLine>& lines) {
    std::vector<CodedBlock> blocks;
    CodedBlock block;
    bool any = false;
    std::uint32_t previous = 0;
    for (const auto& line : lines) {
      const std::uint32_t blank = any ? line.row - previous - 1 : line.row;
      Count(p_.skippedLines, blank, &block.code);
      if (block.code.size() > blockMax_) {
        blocks.push_back(std::move(block));
        block = CodedBlock{line.row, {}};
      }
      Line(line.bytes, &block.code);
      previous = line.row;
      any = true;
    }
    if (any) blocks.push_back(std::move(block));
    return blocks;
  }

 private:
  void Count(std::uint8_t prefix, std::size_t count, Bytes* out) const {
    for (; count > 0; count -= std::min<std::size_t>(count, 63)) {
      out->push_back(static_cast<std::uint8_t>(prefix | std::min<std::size_t>(count, 63)));
    }
  }
  void Literal(const Bytes& line, std::size_t from, std::size_t count, Bytes* out) const {
    while (count > 0) {
      const std::size_t n = std::min<std::size_t>(count, 63);
      out->push_back(static_cast<std::uint8_t>(p_.literal | n));
      out->insert(out->end(), line.begin() + static_cast<std::ptrdiff_t>(from),
                  line.begin() + static_cast<std::ptrdiff_t>(from + n));
      from += n;
      count -= n;
    }
  }
  std::uint8_t RunPrefix(std::uint8_t value) const { return value == 0 ? p_.zeroRun : p_.onesRun; }

  // The run state machine over one line: a run of `run` equal bytes (0x00 or
  // 0xFF) or a literal of `g` bytes from `start`, with one pending single 0x00
  // or 0xFF after it in `single`.
  void Line(const Bytes& line, Bytes* out) const {
    enum class State { kStart, kRun, kLiteral, kLiteralSingle } state = State::kStart;
    std::uint8_t runValue = 0;
    std::size_t run = 0, start = 0, g = 0;
    std::uint8_t single = 0;
    const auto startByte = [&](std::size_t at) {
      const std::uint8_t b = line[at];
      if (b == 0x00 || b == 0xFF) {
        state = State::kRun;
        runValue = b;
        run = 1;
      } else {
        state = State::kLiteral;
        start = at;
        g = 1;
      }
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
      const std::uint8_t b = line[i];
      switch (state) {
        case State::kStart: startByte(i); break;
        case State::kRun:
          if (b == runValue) {
            if (run == 63) {
              Count(RunPrefix(runValue), 63, out);
              run = 1;
            } else {
              ++run;
            }
          } else {
            Count(RunPrefix(runValue), run, out);
            startByte(i);
          }
          break;
        case State::kLiteral:
          if (b == 0x00 || b == 0xFF) {
            state = State::kLiteralSingle;
            single = b;
          } else if (g == 63) {
            Literal(line, start, 63, out);
            start = i;
            g = 1;
          } else {
            ++g;
          }
          break;
        case State::kLiteralSingle:
          if (b == single) {
            Literal(line, start, g, out);
            state = State::kRun;
            runValue = single;
            run = 2;
          } else if (b == 0x00 || b == 0xFF) {
            Literal(line, start, g + 1, out);
            state = State::kRun;
            runValue = b;
            run = 1;
          } else {
            g += 2;
            state = State::kLiteral;
          }
          break;
      }
    }
    if (state == State::kRun) Count(RunPrefix(runValue), run, out);
    if (state == State::kLiteral) Literal(line, start, g, out);
    if (state == State::kLiteralSingle) Literal(line, start, g + 1, out);
  }

  sim::PixelCodePrefixes p_;
  std::size_t blockMax_;
};

}  // namespace sim_test
