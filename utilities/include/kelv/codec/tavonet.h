// CTavoNet: the codec of the device command language. A device command is one item
// of a device telegram: a 16-bit code (function type, subfunction type, two number
// digits) and, by its subfunction type, a value, a dimension and a value, a text or
// a nested list. The codec knows the readable code ("WT0C"), the hex code ("970C"),
// the hex form of whole telegrams and the records (`TavoNetTelegramData`) kept in a
// CKelvIndexPointerMap under the indexes 0, 1, 2 ... in telegram order.
//
// Every operation takes the object's lock ("TavoNet"); an escaping exception is
// logged as "Exception" at level 50 and answers -10004. Texts handed out through a
// TCHAR** are new[] zero-filled buffers freed with CUtilities::FreeBuffer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/containers/kelvindexpointermap.h"
#include "kelv/core/utilities.h"
#include "kelv/kelv_codes.h"
#include "kelv/log/debuglogger.h"
#include "kelv/log/kelvtrace.h"
#include "kelv/sync/kelvcriticalsection.h"

namespace nsKelvUtilities {

// One item of a telegram; all three fields are empty when the record is made.
struct TavoNetTelegramData {
  std::u16string command;    // the readable code, four characters
  std::u16string value;      // decimal number, text, or the raw four digits of "LW00"
  std::u16string dimension;  // decimal number of a D item; empty otherwise
};

// What an item of a vocabulary code carries, by its subfunction type letter:
// 'X' nothing, 'W' 16-bit value, 'L' 32-bit value, 'D' dimension and value,
// 'V' a list, 'T' a text, 'M' for the pair "WM" (known, not implemented), 0 for a
// code outside the vocabulary. Only the first two characters count, with case.
char TavoNetVocabularyType(const std::u16string& code);

class CTavoNet {
 public:
  CTavoNet();
  CTavoNet(const CTavoNet&) = delete;
  CTavoNet& operator=(const CTavoNet&) = delete;
  virtual ~CTavoNet();

  // Records.
  std::int32_t AllocateTavoNetTelegramData(TavoNetTelegramData** record);
  std::int32_t DeleteTavoNetTelegramData(TavoNetTelegramData** record);
  std::int32_t DeleteTavoNetTelegramData(CKelvIndexPointerMap* records);

  // Letter and digit tables ("$" for anything outside them; result 0 also then).
  std::int32_t GetFunctionTypeValue(const TCHAR* letter, TCHAR** digit);
  std::int32_t GetFunctionTypeChar(const TCHAR* digit, TCHAR** letter);
  std::int32_t GetSubFunctionTypeValue(const TCHAR* letter, TCHAR** digit);
  std::int32_t GetSubFunctionTypeChar(const TCHAR* digit, TCHAR** letter);

  // Splits a code into pair, number, function type and subfunction type.
  std::int32_t DisassembleTavoNetCommand(const TCHAR* code, TCHAR** pair, TCHAR** number, TCHAR** functionType,
                                         TCHAR** subFunctionType);
  std::int32_t DisassembleHexValue(const TCHAR* code, TCHAR** pair, TCHAR** number, TCHAR** functionType,
                                   TCHAR** subFunctionType);

  // Code conversions.
  std::int32_t ConvertTavoNet2Hex(const TCHAR* code, TCHAR** hex);
  std::int32_t ConvertHex2TavoNet(const TCHAR* hex, TCHAR** code);
  std::int32_t ConvertDecimal2Hex(std::uint32_t value, TCHAR** hex);  // *hex must be null
  std::int32_t ConvertDecimal2TavoNet(std::int32_t value, TCHAR** code);
  std::int32_t ConvertHex2Decimal(const TCHAR* hex, short* value);
  std::int32_t ConvertHex2Hex(const TCHAR* text, short* value);  // reads a decimal number
  std::int32_t ConvertTavoNet2Decimal(const TCHAR* code, short* value);
  std::int32_t IsTavoNetCommand(std::int32_t code, bool* known);
  std::int32_t IsTavoNetCommand(const TCHAR* hex, bool* known);

  // Hex form: a device answer (header "D0..", then one item or one whole list).
  std::int32_t ParseTavoNetTelegramHex(const std::u16string& telegram, CKelvIndexPointerMap* records);
  std::int32_t CheckGetTavoNetTelegramHex(std::u16string code, std::u16string text, CKelvIndexPointerMap* records);
  std::int32_t GetSingleTavoNetDataHex(std::u16string code, std::u16string text, int* length,
                                       TavoNetTelegramData** record);
  std::int32_t ConvertHexString2AsciiString(const std::u16string& hex, std::u16string& text);

  // Escape forms: "@" and two hex digits stand for one byte ("@40" is "@").
  std::int32_t ConvertText2Driver(const TCHAR* text, bool terminate, std::u16string& out);
  std::int32_t ConvertDriver2Hex(TCHAR* text);  // decodes escapes in place
  std::int32_t ConvertTavoNet2Binary(const std::u16string& text, unsigned char** bytes, int* count);
  std::int32_t ConsiderChars(const TCHAR* character, bool* isEscape);
  std::int32_t ConvertAddString2Binary(const std::u16string& escape, unsigned short* value);
  std::int32_t ConcatinateBinaryChars(unsigned short value, unsigned char** cursor);
  std::int32_t ConcatinateBinaryChars(const TCHAR* character, unsigned char** cursor);
  std::int32_t ConvertText2Ascii7BitText(std::string text, std::string& out);
  std::int32_t ConvertText2Ascii7BitText(std::u16string text, std::u16string& out);
  std::int32_t ConvertByte2Ascii7Bit(unsigned char byte, std::string& out);
  std::int32_t ConvertByte2Ascii7Bit(unsigned char byte, std::u16string& out);
  std::int32_t ConvertString2Utf8HeskString(const TCHAR* text, std::u16string& out);
  std::int32_t ConvertHexString2HeskText(const std::u16string& hex, std::u16string& out);
  std::int32_t ConvertByte2HeskChar(unsigned char byte, std::string& out);
  std::int32_t ConvertByte2HeskChar(unsigned char byte, std::u16string& out);
  std::int32_t ConvertHeskValue2Dez(bool digitMode, unsigned short value, int* out);

  // Texts and byte buffers (new[] zero-filled, owned by the caller).
  std::int32_t ConvertString2Binary(const std::u16string& text, unsigned char** bytes, unsigned int* count);
  std::int32_t ConvertAsciiString2HexString(const std::u16string& text, std::u16string& hex);
  std::int32_t ConvertBinaryByte2BinaryWide(const char* bytes, TCHAR** wide, int* count);
  // Bytes packed two to a wide character: low byte first, then high byte.
  std::int32_t ConvertBinaryByte2BinaryWide(const TCHAR* packed, TCHAR** wide, unsigned int* count);
  std::int32_t ConvertHex2BinaryBuffer(const TCHAR* hex, TCHAR** out, int* count);
  std::int32_t ConvertHex2BinaryBuffer(const TCHAR* hex, BSTR* out);

  // Readable form: items as "code|field|...", a list closed by "LX02". The builder
  // writes a D item as value then dimension, the readers take its first field as
  // the dimension: a build and read swaps the two.
  std::int32_t BuildTavoNetTelegramAscii(CKelvIndexPointerMap* records, std::u16string& text);
  std::int32_t ParseTavoNetTelegramAscii(const std::u16string& text, CKelvIndexPointerMap* records);
  std::int32_t CheckGetTavoNetTelegramAscii(std::u16string command, std::u16string text,
                                            CKelvIndexPointerMap* records);
  std::int32_t GetSingleTavoNetDataAscii(std::u16string command, std::u16string text, int* position,
                                         TavoNetTelegramData** record);

 private:
  void InitVars();
  std::int32_t LookUp(const TCHAR* name, const TCHAR* input, TCHAR** output, const char16_t (*table)[2],
                      size_t entries);
  std::int32_t Disassemble(const TCHAR* name, const TCHAR* code, TCHAR** pair, TCHAR** number,
                           TCHAR** functionType, TCHAR** subFunctionType);
  std::int32_t ReadHexList(std::u16string& code, std::u16string& text, CKelvIndexPointerMap* records);
  std::int32_t ReadLine(const TCHAR* name, const TCHAR* text, int base, short* value);

  CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<CUtilities> m_pUtilities;
  std::unique_ptr<CKelvTrace> m_pTrace;
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;
};

}  // namespace nsKelvUtilities
