// The forms a telegram takes outside its object:
// - the COM telegram string: "C<data length>A<address word>", a NUL, then exactly
//   data-length raw telegram bytes from header byte 0, in a byte string;
// - the telegram hex text: two upper-case hex digits per byte, no separator, no
//   NUL, in a buffer record;
// - the telegram entry of the error log (TavoLogTel), built on the hex text.
// The text of a data-block operand is CTavoTel::GetTxt.
//
// Whatever comes from another process or a line is checked against the bytes
// really there before it is used. These functions keep no state.
#pragma once
#include <cstddef>

#include "platform/bstr.h"
#include "platform/wintypes.h"
#include "tavo_tel.h"

// Allocates record->length bytes for a telegram hex text, setting pointer and
// size: 0, or 6161 when memory runs out. The bytes are freed with FreeTelText.
int AllocTelText(TavoBuffer* record);
using TavoTelTextAllocator = int (*)(TavoBuffer* record);

class CTavoTelConverter {
 public:
  // The telegram's hex text into `record` (freed with FreeTelText when no
  // allocator was given). 0; 106 when no text buffer can be had or the text would
  // not fit in a 16-bit record (a telegram longer than 32767 bytes).
  static WORD TavoTelToAscii(const CTavoTel* tel, TavoBuffer* record, TavoTelTextAllocator allocator);
  // A new telegram (address word 1) from the hex text of record->length
  // characters. 0; 106 when no telegram can be had; 156 for bad text.
  static WORD AsciiToTavoTel(const TavoBuffer* record, CTavoTel** tel);
  // Turns `count` hex characters ("0"-"9", "A"-"F") into count / 2 bytes at
  // `bytes` (capacity bytes). 0, or 156 for an odd count, another character or
  // too little room; bytes before a bad pair are already written.
  static WORD AsciiToHex(const char* hex, size_t count, BYTE* bytes, size_t capacity);
};

// The telegram's COM string (data length + 100 bytes). 0; 156 without telegram or
// out-parameter; 106 when the string cannot be allocated (*str is then null).
WORD TavoTelToBstr(const CTavoTel* tel, BSTR* str);
// A new telegram from a COM string. 0; 156 for a null or empty string, a C value
// of 0, one larger than the bytes behind the NUL or than a telegram can hold; 106
// when no telegram can be had.
WORD BstrToTavoTel(BSTR str, CTavoTel** tel);

// Writes the telegram entry when the error log has an open file:
// "Device <name|unknown>, Queue <name|unknown>: " + the first 100 hex characters.
void TavoLogTel(const CTavoTel* tel);
