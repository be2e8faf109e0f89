// The command word and the result word of a telegram (see tavo_tel_parser.h).
#include "tavo_tel.h"
#include "tavo_tel_parser.h"

std::optional<WORD> TavoTelCommand(CTavoTel* tel) {
  if (!tel) return std::nullopt;
  tel->StartRead();
  WORD code = 0;
  if (tel->ReadableEnd() < TAVO_TEL_HEADER_SIZE + 2 || !tel->GetWord(&code)) return std::nullopt;
  return code;
}

std::optional<WORD> TavoTelResultWord(CTavoTel* tel, bool& isAck) {
  // The walker leaves the result alone when a 0x4600 list has no 0x4102; two walks
  // with different starting values tell that case from a real word.
  WORD first = 0x0000;
  isAck = tel && TavoTelGetResult(tel, &first);
  if (!isAck) return std::nullopt;
  WORD second = 0xFFFF;
  TavoTelGetResult(tel, &second);
  if (first != second) return std::nullopt;
  return first;
}
