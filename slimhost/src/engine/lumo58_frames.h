// The byte frames of the compact printer's protocol: SOH, the address byte "0",
// a command and ETB, or for the pixel memory a length-counted frame closed by a
// check byte (the XOR of every byte before it). Multi-byte numbers big-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wintypes.h"

using Lumo58Frame = std::vector<BYTE>;

inline constexpr BYTE LUMO58_SOH = 0x01;
inline constexpr BYTE LUMO58_ADDRESS = 0x30;
inline constexpr BYTE LUMO58_ETB = 0x17;
inline constexpr BYTE LUMO58_NAK = 0x15;
inline constexpr BYTE LUMO58_ESC = 0x1B;
// The pixel data frame buffer: 2048 bytes in all, so at most 2041 data bytes.
inline constexpr size_t LUMO58_FRAME_BUFFER = 2048;
inline constexpr size_t LUMO58_MAX_PIXEL_DATA = LUMO58_FRAME_BUFFER - 7;

// XOR of all bytes.
BYTE Lumo58Check(const BYTE* bytes, size_t count);

Lumo58Frame Lumo58PollFrame();
Lumo58Frame Lumo58StatusFrame();
Lumo58Frame Lumo58VersionFrame();
Lumo58Frame Lumo58EndOfImageFrame();
Lumo58Frame Lumo58PrintFrame();
Lumo58Frame Lumo58ModeFrame(WORD value);
Lumo58Frame Lumo58ValueFrame(BYTE value);
Lumo58Frame Lumo58OffsetsFrame(BYTE a, BYTE b);
Lumo58Frame Lumo58ClearFrame(WORD lines);
// The switch-rate byte for `rate`; 0 for a rate the printer has no code for.
BYTE Lumo58SwitchRateCode(DWORD rate);
Lumo58Frame Lumo58SwitchRateFrame(BYTE code);
Lumo58Frame Lumo58SetUpFrame(BYTE compression, WORD pixelsPerRow, WORD lines);
// Data of at most LUMO58_MAX_PIXEL_DATA bytes.
Lumo58Frame Lumo58PixelFrame(WORD line, const BYTE* data, size_t count);

// The frame as "{SOH|0x30|...|ETB}" for the log.
std::string Lumo58FrameText(const BYTE* bytes, size_t count);
// A pixel data frame in short form for the log: its length, its first six bytes
// and its last, "Pixeldata(count=N){SOH|0x30|...|0x..}".
std::string Lumo58PixelFrameText(const BYTE* bytes, size_t count);
