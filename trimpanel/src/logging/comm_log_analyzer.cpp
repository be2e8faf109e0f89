// The communication-log analyser: a decoder of one telegram's hexadecimal text,
// item by item, and the loop over the trace's lines.
#include "logging/comm_log_analyzer.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace {

// A trace is read in pieces of this many characters; a longer line is read in
// several pieces, each analysed as a line of its own.
constexpr std::size_t kLineBuffer = 32768;
// "dd.mm hh:mm:ss:mmm" has 18 characters, so the separating blank stands at index 18 and the
// telegram begins at index 19.
constexpr std::size_t kStampLength = 18;
constexpr const char* kRowStart = "    >>>>    ";

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// ParseHex on a view: the end of the view counts as a character that is no digit.
bool parseHex(std::string_view text, std::size_t at, int count, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (int k = 0; k < count; ++k) {
    if (at + k >= text.size()) return false;
    const int d = hexDigit(text[at + k]);
    if (d < 0) return false;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  *value = v;
  return true;
}

// A code is spelled from its first digit here and its second in typeLetter, with the last two
// digits kept as they are: "6110" becomes EW10 and "4700" becomes LT00.
char classLetter(char digit) {
  switch (digit) {
    case '0': return 'G';
    case '3': return 'P';
    case '4': return 'L';
    case '6': return 'E';
    case '9': return 'W';
    case 'A': return 'X';
    default: return '?';
  }
}

// The same second digit also decides in DecodeTelegramLine what kind of operand follows the code,
// so a type added here may need a case there too.
char typeLetter(char digit) {
  switch (digit) {
    case '0': return 'X';
    case '1': return 'W';
    case '2': return 'L';
    case '3': return 'D';
    case '6': return 'V';
    case '7': return 'T';
    default: return '?';
  }
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  // The length test also covers a view that was cut short by the end of the text: it cannot match
  // a full four-digit code.
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (platform::ascii_upper(a[k]) != platform::ascii_upper(b[k])) return false;
  return true;
}

// What the decoder expects at the current place of a telegram's text.
enum class Expect { Code, DataDigits, ListLength, DataLength, PixelData };

// The kinds of a pixel code byte, chosen by its top two bits and the code table.
enum class PixelKind { Literal, RunOfFF, RunOf00, SkippedLines };

// The two code tables swap meanings pairwise. Code 0x85 has the top bits 10 and the count 5: five
// 00 bytes in the ordinary table, five FF bytes in the compact one.
PixelKind pixelKind(std::uint32_t code, bool compact) {
  switch ((code >> 6) & 3) {
    case 0: return compact ? PixelKind::SkippedLines : PixelKind::Literal;
    case 1: return compact ? PixelKind::RunOf00 : PixelKind::RunOfFF;
    case 2: return compact ? PixelKind::RunOfFF : PixelKind::RunOf00;
    default: return compact ? PixelKind::Literal : PixelKind::SkippedLines;
  }
}

// A data operand: a byte string when its first digit starts printable ASCII ("2"
// to "7"), else the digits as they stand. Answers the place after the data.
std::size_t decodeData(std::string& out, std::string_view text, std::size_t at, std::uint32_t length) {
  const std::size_t wanted = std::size_t{length} * 2;
  // `at` must not lie beyond the end of the text, or this subtraction would wrap. The caller
  // ensures it by having parsed the four length digits just before.
  const std::size_t present = std::min(wanted, text.size() - at);
  const std::size_t missing = wanted - present;
  const char first = at < text.size() ? text[at] : '\0';
  // At the end of the text `first` is NUL, which sorts below '2', so absent data takes the bracket
  // form. "0102" is shown as [0102], while "414243" is shown as "ABC" in quotes.
  if (first < '2' || first > '7') {
    out += '[';
    out.append(text.substr(at, present));
    out += missing ? platform::format("<%d bytes missing>] ", static_cast<int>(missing)) : std::string("] ");
    return at + present;
  }
  out += '"';
  for (std::size_t k = 0; k < present; k += 2) {
    std::uint32_t byte = 0;
    // A bad digit ends the shown string but not the operand: the function still answers the place
    // after all present digits, so the next code is read where it belongs.
    if (!parseHex(text, at + k, 2, &byte) || k + 2 > present) {
      out += "<invalid>";
      break;
    }
    // Only printable ASCII is copied; a carriage return, for instance, appears as \0x0D and cannot
    // break the output line.
    if (byte >= 32 && byte <= 126)
      out += static_cast<char>(byte);
    else
      out += platform::format("\\0x%02X", static_cast<unsigned>(byte));
  }
  if (missing) out += platform::format("<%d bytes missing>", static_cast<int>(missing));
  out += "\" ";
  return at + present;
}

}  // namespace

bool ParseHex(const char* text, int count, std::uint32_t* value) {
  if (!text || !value) return false;
  std::uint32_t v = 0;
  // A count of 0 runs no step and succeeds with the value 0.
  for (int k = 0; k < count; ++k) {
    const int d = hexDigit(text[k]);  // the NUL at the end stops the loop here
    if (d < 0) return false;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  *value = v;
  return true;
}

bool DecodeRasterData(std::string& out, bool compact, std::uint32_t pixels_per_line, std::string_view hex,
                      std::uint32_t byte_count) {
  // A line of 832 pixels takes 104 bytes. This is the row length against which the decoded codes
  // are added up.
  const std::uint32_t rowBytes = pixels_per_line / 8;
  const bool checkRows = pixels_per_line != 0;
  if (checkRows) {
    out += platform::format("%d pixel per line = %d bytes per line\r\n", static_cast<int>(pixels_per_line),
                            static_cast<int>(rowBytes));
    out += kRowStart;
  }
  // `used` counts consumed input bytes against byte_count, while `sum` counts the bytes the
  // current row has after expansion. A run code adds 1 to the first and up to 63 to the second.
  std::uint32_t used = 0, sum = 0;
  std::size_t at = 0;
  bool newRow = false;
  while (used < byte_count) {
    // The row start is put off until another code follows, so a finished last row leaves no empty
    // row behind it.
    if (newRow) {
      out += kRowStart;
      newRow = false;
    }
    std::uint32_t code = 0;
    if (!parseHex(hex, at, 2, &code)) {
      out += "<invalid hex>";
      return false;
    }
    at += 2;
    ++used;
    // The low six bits are the count, 0 to 63; the top two have gone into the kind.
    const std::uint32_t n = code & 0x3F;
    switch (pixelKind(code, compact)) {
      case PixelKind::RunOf00:
        out += platform::format("white(%d) ", static_cast<int>(n));
        sum += n;
        break;
      case PixelKind::RunOfFF:
        out += platform::format("black(%d) ", static_cast<int>(n));
        sum += n;
        break;
      // Skipped lines add nothing to `sum`, so they take no part in filling the current row.
      case PixelKind::SkippedLines:
        out += platform::format("lines(%d) ", static_cast<int>(n));
        break;
      case PixelKind::Literal: {
        out += platform::format("gray(%d:", static_cast<int>(n));
        if (n == 0) break;
        // The code byte is already counted in `used`, so this is what remains for literal bytes. A
        // count of 10 with 4 bytes left shows 8 digits and "<6 bytes missing>", then gives up.
        const std::uint32_t left = byte_count - used;
        const std::uint32_t take = std::min(n, left);
        // The announced count is trusted no further than the text really holds.
        const std::size_t digits = std::min<std::size_t>(std::size_t{take} * 2, hex.size() - std::min(at, hex.size()));
        out.append(hex.substr(at, digits));
        if (take < n) {
          out += platform::format("<%d bytes missing>)", static_cast<int>(n - take));
          return false;
        }
        out += ") ";
        at += std::size_t{n} * 2;
        used += n;
        sum += n;
        break;
      }
    }
    if (checkRows) {
      // Row ends are derived from the sum alone. With 104 bytes per row, runs of 63 and 41 close a
      // row with "- ok", whereas 63 and 63 overflow by 22. The sum restarts at 0 in both cases, so
      // an excess is not carried into the next row.
      if (sum > rowBytes) {
        out += platform::format("--> overflow by %d byte(s)\r\n", static_cast<int>(sum - rowBytes));
        sum = 0;
        newRow = true;
      } else if (sum == rowBytes) {
        out += "- ok\r\n";
        sum = 0;
        newRow = true;
      }
    }
  }
  // A row that is too short shows up only here, when the data end with a row open: 63 of 104 bytes
  // is an underflow by 41. Row faults are told in the text and do not change the result.
  if (checkRows && sum != 0)
    out += platform::format("--> underflow by %d bytes", static_cast<int>(rowBytes - sum));
  return true;
}

void DecodeTelegramLine(std::string& out, bool compact, std::string_view text) {
  // The loop is a state machine: Code reads a four-digit code and chooses what comes next, and
  // each operand state returns to Code when it is done.
  Expect expect = Expect::Code;
  std::uint32_t digitsLeft = 0;
  // The line width and the compression switch are set by codes 6210 and 6110 and used by the pixel
  // data of 6700. They are local, so each telegram starts with no width and compression off.
  std::uint32_t pixelsPerLine = 0;
  bool compression = false;
  std::size_t at = 0;
  const std::size_t n = text.size();
  while (at < n) {
    switch (expect) {
      case Expect::DataDigits:
        out += text[at++];
        // `digitsLeft` is set to 4 or 8 whenever this state is chosen, so it cannot wrap below 0.
        // The digits are copied without a hexadecimal check.
        if (--digitsLeft == 0) {
          out += ' ';
          expect = Expect::Code;
        }
        break;

      case Expect::ListLength: {
        std::uint32_t length = 0;
        // The state is set back before the parse. A bad length field is then not skipped but read
        // again as a code, and since the Code state moves on or returns, the loop still ends.
        expect = Expect::Code;
        if (!parseHex(text, at, 4, &length)) {
          out += "<invalid>{ ";
          break;
        }
        // The length counts the list's bytes from its length field on; the list's
        // end code follows them.
        const std::size_t end = at + std::size_t{length} * 2;
        // The four digits of the length field belong to the length and the end code adds four
        // more, so the two cancel out and this test proves that the whole end code is present. A
        // length of 6 means 12 digits from `at`: the field and 8 digits of items.
        if (n - (at + 4) < std::size_t{length} * 2)
          out += "<truncated>{ ";
        else
          out += equalsNoCase(text.substr(end, 4), "4002") ? " { " : "<missing }>{ ";
        // Only the length field is passed over; the items inside are decoded by the main loop,
        // which writes the closing brace when it meets 4002.
        at += 4;
        break;
      }

      case Expect::DataLength: {
        std::uint32_t length = 0;
        expect = Expect::Code;
        if (!parseHex(text, at, 4, &length)) {
          out += "<invalid string> ";
          break;
        }
        at = decodeData(out, text, at + 4, length);
        break;
      }

      case Expect::PixelData: {
        std::uint32_t count = 0;
        expect = Expect::Code;
        if (!parseHex(text, at, 4, &count)) {
          out += "<invalid pixel data> ";
          break;
        }
        at += 4;
        const std::size_t digits = std::size_t{count} * 2;
        // With data missing, no place for a next code can be found, so the rest of the telegram is
        // given up.
        if (n - at < digits) {
          out += platform::format("<missing pixel data %d:%d> ", static_cast<int>(n - at), static_cast<int>(digits));
          return;
        }
        if (compression) {
          out += platform::format("<%d compressed bytes>\r\n%s", static_cast<int>(count), kRowStart);
          // The decoder gets exactly the announced digits and cannot run into the fill byte or the
          // next code. Its failure is only noted, because the count still tells where the data
          // end.
          if (!DecodeRasterData(out, compact, pixelsPerLine, text.substr(at, digits), count))
            out += "\r\n*** FAILED ***";
        } else {
          out += platform::format("<%d bytes>\r\n%s", static_cast<int>(count), kRowStart);
          out.append(text.substr(at, digits));
          out += "\r\n";
        }
        at += digits;
        // An odd number of data bytes is followed by one fill byte: 5 bytes take 10 digits and the
        // next code starts after 12.
        if (count % 2 != 0) {
          if (n - at < 2) {
            out += kRowStart;
            out += "<missing or corrupt fill byte>\r\n";
            return;
          }
          out += kRowStart;
          if (text.substr(at, 2) == "00")
            out += "<fill byte 0x00>\r\n";
          else
            out += platform::format("<invalid fill byte 0x%c%c>\r\n", text[at], text[at + 1]);
          at += 2;
        }
        break;
      }

      case Expect::Code: {
        // Near the end this view is shorter than four characters, so the comparisons below fail
        // and the general part handles the remainder.
        const std::string_view code = text.substr(at, 4);
        if (n - at == 2 && code == "00") {
          out += "<fill byte 0x00>";
          return;
        }
        if (code == "4002") {
          out += "} LX02";
          at += 4;
          if (at < n) out += ' ';
          break;
        }
        if (code == "4100") {
          // The acknowledged code follows as the operand's four digits.
          out += "LW00 <ack:";
          at += 4;
          if (at < n) out += classLetter(text[at]);
          if (at + 1 < n)
            out += typeLetter(text[at + 1]);
          else
            out += "<eol>";
          // substr throws when its start lies beyond the end, hence the limit. "41006110" comes
          // out as "LW00 <ack:EW10>".
          out.append(text.substr(std::min(at + 2, n), 2));
          out += "> ";
          at = std::min(at + 4, n);
          break;
        }
        if (code == "6110") {
          std::uint32_t mode = 0;
          if (!parseHex(text, at + 4, 4, &mode)) {
            out += "EW10 <invalid mode> ";
            // Only the code itself is passed over, so whatever stands in place of the operand is
            // decoded as the next code.
            at += 4;
            break;
          }
          compression = mode != 0;
          out += compression ? "EW10 <compression on> " : "EW10 <compression off> ";
          at += 8;
          break;
        }
        if (code == "6210") {
          std::uint32_t pixels = 0;
          if (!parseHex(text, at + 4, 8, &pixels)) {
            out += "EL10 <invalid value> ";
            at += 4;
            break;
          }
          // The width is kept even when it is reported as invalid. "00000340" gives 832 pixels; 0
          // counts as invalid here and turns the row check off in DecodeRasterData.
          pixelsPerLine = pixels;
          if (pixels != 0 && pixels % 8 == 0)
            out += platform::format("EL10 <%d pixels/line> ", static_cast<int>(pixels));
          else
            out += platform::format("EL10 <invalid %d pixels/line> ", static_cast<int>(pixels));
          at += 12;
          break;
        }
        // This code needs its own branch: by its second digit, 7, the general part below would
        // read the pixel data as a byte string.
        if (code == "6700") {
          out += "ET00 <pixel data> ";
          at += 4;
          expect = Expect::PixelData;
          break;
        }
        out += classLetter(text[at]);
        if (at + 1 >= n) {
          out += "<eol>";
          return;
        }
        const char type = text[at + 1];
        out += typeLetter(type);
        if (n - at < 4) {
          out.append(text.substr(at + 2));
          return;
        }
        out.append(text.substr(at + 2, 2));
        at += 4;
        if (at >= n) return;
        out += ' ';
        // The second digit announces the operand: 1 for four digits, 2 for eight, 6 for a list, 7
        // for a counted byte string. For other types the next four digits are a code again.
        switch (type) {
          case '1': expect = Expect::DataDigits; digitsLeft = 4; break;
          case '2': expect = Expect::DataDigits; digitsLeft = 8; break;
          case '6': expect = Expect::ListLength; break;
          case '7': expect = Expect::DataLength; break;
          default: break;
        }
        break;
      }
    }
  }
}

std::string AnalyzeTraceLine(std::string_view line, bool compact) {
  std::string out;
  std::string_view telegram;
  // A line without a blank at that place is no telegram and is copied unchanged.
  if (line.size() > kStampLength && line[kStampLength] == ' ') {
    out.append(line.substr(0, kStampLength));
    telegram = line.substr(kStampLength + 1);
  } else {
    out.append(line);
  }
  if (telegram.empty()) return out;
  out += telegram[0] == '9' ? " ? " : telegram[0] == 'D' ? " ! " : " . ";
  if (telegram.size() >= 8)
    DecodeTelegramLine(out, compact, telegram.substr(8));
  else
    out += "???";
  return out;
}

int AnalyzeCommLog(const std::string& trace_path, const std::string& output_path, bool compact) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> in(std::fopen(platform::to_native_path(trace_path).c_str(), "rb"));
  if (!in) return 1;
  std::string analysis;
  std::vector<char> buffer(kLineBuffer);
  // fgets leaves room for the NUL, so one piece holds at most 32767 characters, the line end
  // included.
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), in.get())) {
    std::string_view line(buffer.data());
    // A last line without a line end finds nothing here, and substr then keeps all of it.
    line = line.substr(0, line.find_first_of("\r\n"));
    analysis += AnalyzeTraceLine(line, compact);
    analysis += "\r\n";
  }
  // Replaced whole, like every file the system rewrites: a reader never sees half.
  return platform::write_file_atomic(output_path, analysis) ? 0 : 2;
}
