/*
 * Builds the printer's frames as byte vectors and renders frames as log text, without keeping
 * state or sending anything. Short commands pass through Command, which wraps the body in SOH,
 * address and ETB. Set-up, pixel and end-of-image frames instead carry a two-byte length after the
 * address, and Close must be their last step because its check byte covers all that precedes it.
 */
#include "engine/lumo58_frames.h"

#include <cstdio>

namespace {
// A frame that starts with `head` and has room for `more` bytes after it, so
// what is appended never moves the bytes already there.
Lumo58Frame Start(std::initializer_list<BYTE> head, size_t more) {
  Lumo58Frame f;
  f.reserve(head.size() + more);
  f.assign(head);
  return f;
}
// Command({0x4B}) gives 01 30 4B 17; an empty body gives the poll frame 01 30 17.
Lumo58Frame Command(std::initializer_list<BYTE> body) {
  Lumo58Frame f = Start({LUMO58_SOH, LUMO58_ADDRESS}, body.size() + 1);
  f.insert(f.end(), body);
  f.push_back(LUMO58_ETB);
  return f;
}
void Close(Lumo58Frame& f) { f.push_back(Lumo58Check(f.data(), f.size())); }
BYTE Hi(WORD w) { return static_cast<BYTE>(w >> 8); }
BYTE Lo(WORD w) { return static_cast<BYTE>(w); }
}  // namespace

BYTE Lumo58Check(const BYTE* bytes, size_t count) {
  BYTE x = 0;
  for (size_t i = 0; i < count; ++i) x ^= bytes[i];
  return x;
}

Lumo58Frame Lumo58PollFrame() { return Command({}); }
Lumo58Frame Lumo58StatusFrame() { return Command({0x4B}); }
Lumo58Frame Lumo58VersionFrame() { return Command({0x49, 0x49}); }
Lumo58Frame Lumo58PrintFrame() { return Command({0x52}); }
Lumo58Frame Lumo58ModeFrame(WORD value) { return Command({static_cast<BYTE>(value == 0 ? 0x28 : 0x27)}); }
Lumo58Frame Lumo58ValueFrame(BYTE value) { return Command({0x29, value}); }
Lumo58Frame Lumo58OffsetsFrame(BYTE a, BYTE b) { return Command({0x2D, a, b}); }
// High byte first: 300 lines is 0x012C and goes out as 01 2C.
Lumo58Frame Lumo58ClearFrame(WORD lines) { return Command({0x26, Hi(lines), Lo(lines)}); }
Lumo58Frame Lumo58SwitchRateFrame(BYTE code) { return Command({0x2C, code}); }

// The length is 0 and no line number follows; the check byte is 0x01 XOR 0x30 = 0x31.
Lumo58Frame Lumo58EndOfImageFrame() {
  Lumo58Frame f{LUMO58_SOH, LUMO58_ADDRESS, 0x00, 0x00};
  Close(f);
  return f;
}

BYTE Lumo58SwitchRateCode(DWORD rate) {
  switch (rate) {
    case 115200: return 0x31;
    case 57600: return 0x34;
    // 38400 and 19200 continue the printer's codes between 57600 and 9600.
    case 38400: return 0x35;
    case 19200: return 0x36;
    case 9600: return 0x37;
    default: return 0;
  }
}

// The length 0x0008 counts the seven bytes after it and the check byte. The two zeros stand where
// a pixel frame has its line number.
Lumo58Frame Lumo58SetUpFrame(BYTE compression, WORD pixelsPerRow, WORD lines) {
  Lumo58Frame f{LUMO58_SOH, LUMO58_ADDRESS, 0x00, 0x08, 0x00, 0x00, compression,
                Hi(pixelsPerRow), Lo(pixelsPerRow), Hi(lines), Lo(lines)};
  Close(f);
  return f;
}

Lumo58Frame Lumo58PixelFrame(WORD line, const BYTE* data, size_t count) {
  // Counts two line-number bytes, the data and the check byte: 48 data bytes give 51 (0x0033) in a
  // frame of 55 bytes. The largest allowed count, 2041, gives 2044 and fills the 2048-byte buffer.
  const WORD n = static_cast<WORD>(count + 3);
  Lumo58Frame f = Start({LUMO58_SOH, LUMO58_ADDRESS, Hi(n), Lo(n), Hi(line), Lo(line)}, count + 1);
  f.insert(f.end(), data, data + count);
  Close(f);
  return f;
}

namespace {
// Goes by value, not position, so a data byte 0x17 is also shown as ETB.
std::string ByteText(BYTE b) {
  if (b == LUMO58_SOH) return "SOH";
  if (b == LUMO58_ETB) return "ETB";
  char part[8];
  std::snprintf(part, sizeof part, "0x%x", b);
  return part;
}
}  // namespace

std::string Lumo58PixelFrameText(const BYTE* bytes, size_t count) {
  // Six leading bytes and a check byte make 7, so up to that size there is nothing to shorten and
  // the frame is shown whole.
  if (count <= 7) return "Pixeldata(count=" + std::to_string(count) + ")" + Lumo58FrameText(bytes, count);
  std::string text = "Pixeldata(count=" + std::to_string(count) + "){";
  for (size_t i = 0; i < 6; ++i) text += ByteText(bytes[i]) + "|";
  return text + "...|" + ByteText(bytes[count - 1]) + "}";
}

std::string Lumo58FrameText(const BYTE* bytes, size_t count) {
  std::string text = "{";
  for (size_t i = 0; i < count; ++i) {
    if (i) text += '|';
    text += ByteText(bytes[i]);
  }
  return text + "}";
}
