// What the USB link checks and builds of telegrams: the expected length of a
// telegram to send, the identification request and the reading of the printer's
// identification answer.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "platform/wintypes.h"
#include "tavo_tel_codes.h"

class CTavoTel;

// The largest telegram a USB link sends, and the receiver's read size.
inline constexpr DWORD TAVO_USB_BLOCK_SIZE = 4096;
// The longest identification text taken from the answer (characters).
inline constexpr size_t TAVO_USB_IDENTIFICATION_MAX = 199;

// The length a well-formed telegram of these bytes has, judged by its flag byte,
// its sub-function letter and its command code: nothing when the letter is not
// one of q w l e Q T, the command's type does not fit the letter, a "Q"/"T"
// telegram would be longer than the block size, or the bytes end before the
// parts the length is read from.
std::optional<size_t> UsbExpectedLength(const BYTE* bytes, size_t count);

// The identification request to the device at `busAddress` from `ownAddress`, in a
// new pool telegram (null when the pool gives none): 0x7781 with the text "X".
CTavoTel* UsbCreateIdentificationRequest(BYTE ownAddress, BYTE busAddress);

// Reads the identification text out of an answer of `count` bytes. False when the
// answer is not 0x7781, or its text block does not lie within the bytes received;
// a longer text is cut to TAVO_USB_IDENTIFICATION_MAX characters.
bool UsbReadIdentification(const BYTE* bytes, size_t count, std::string* text);
