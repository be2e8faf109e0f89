// The hex form of device telegrams: header, then one item or one whole list, each
// item as its four-digit code and the data of its subfunction type.
#include <cstdio>

#include "kelv/codec/tavonet.h"
#include "kelv/kelv_operation.h"
#include "tavonet_text.h"

namespace nsKelvUtilities {

namespace {
std::u16string Decimal(long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%ld", value);
  return Widen(digits);
}
// `substr` that throws when the field would start beyond the end of the text: the
// operation then ends as after any other exception.
std::u16string Field(const std::u16string& text, size_t start, size_t count) { return text.substr(start, count); }

// A hex digit's value; any other character counts with its character code.
unsigned DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return c;
}
}  // namespace

std::int32_t CTavoNet::ParseTavoNetTelegramHex(const std::u16string& telegram, CKelvIndexPointerMap* records) {
  if (telegram.empty()) return KELV_EMPTY_TEXT;
  if (telegram.size() <= 8 || !records) return KELV_NOT_SUPPORTED;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ParseTavoNetTelegramHex"), [&] {
    // The header of a device answer starts with "D0", compared with case.
    if (telegram[0] != u'D' || telegram[1] != u'0') return KELV_NOT_SUPPORTED;
    std::u16string text = telegram.substr(8);
    std::u16string code = text.substr(0, 4);
    if (code.empty()) return KELV_NOT_SUPPORTED;
    return CheckGetTavoNetTelegramHex(code, text, records);
  });
}

std::int32_t CTavoNet::CheckGetTavoNetTelegramHex(std::u16string code, std::u16string text,
                                                  CKelvIndexPointerMap* records) {
  if (!records) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"CheckGetTavoNetTelegramHex"), [&] {
    TCHAR* readable = nullptr;
    std::int32_t result = ConvertHex2TavoNet(code.c_str(), &readable);
    std::u16string command = readable ? readable : u"";
    m_pUtilities->FreeBuffer(&readable);
    if (result != 0) return result;
    if (command.empty()) return KELV_NOT_SUPPORTED;
    if (TavoNetVocabularyType(command) == 'V') return ReadHexList(code, text, records);

    TavoNetTelegramData* record = nullptr;
    int length = 0;
    result = GetSingleTavoNetDataHex(code, text, &length, &record);
    // A failed text conversion still hands out its record.
    if (result != 0 || records->Insert(0, record) != 0) DeleteTavoNetTelegramData(&record);
    return result;
  });
}

// A V item and its list content: reading ends when every list opened inside the
// content is closed by its 4002.
std::int32_t CTavoNet::ReadHexList(std::u16string& code, std::u16string& text, CKelvIndexPointerMap* records) {
  TavoNetTelegramData* record = nullptr;
  int length = 0;
  std::int32_t result = GetSingleTavoNetDataHex(code, text, &length, &record);
  if (result != 0) {
    DeleteTavoNetTelegramData(&record);
    return result;
  }
  std::u16string listLength = record->value;
  if (records->Insert(0, record) != 0) DeleteTavoNetTelegramData(&record);

  std::uint32_t bytes = std::uint32_t(ReadLong(Narrow(listLength), 10));
  std::u16string content = Field(text, size_t(length), size_t(bytes) * 2);
  std::u16string next = content.substr(0, 4);
  int open = 1;
  for (std::int32_t index = 1;; ++index) {
    record = nullptr;
    // A "WM" item has no known length; -1 marks that the read gave none.
    length = -1;
    result = GetSingleTavoNetDataHex(next, content, &length, &record);
    if (result != 0) {
      DeleteTavoNetTelegramData(&record);
      return result;
    }
    std::u16string command = record->command;
    if (records->Insert(index, record) != 0) DeleteTavoNetTelegramData(&record);
    if (length <= 0) return KELV_NOT_SUPPORTED;  // the next item's position is unknown
    if (TavoNetVocabularyType(command) == 'V') ++open;
    if (command.substr(0, 4) == u"LX02") --open;
    content.erase(0, std::min(content.size(), size_t(length)));
    next = content.substr(0, 4);
    if (open == 0) return KELV_OK;
  }
}

std::int32_t CTavoNet::GetSingleTavoNetDataHex(std::u16string code, std::u16string text, int* length,
                                               TavoNetTelegramData** record) {
  if (!length || !record) return KELV_NULL_ARGUMENT;
  const TCHAR* name = TAVO_NAME(u"GetSingleTavoNetDataHex");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    *record = nullptr;
    TavoNetTelegramData* made = nullptr;
    std::int32_t result = AllocateTavoNetTelegramData(&made);
    if (result != 0) return result;
    std::unique_ptr<TavoNetTelegramData> owned(made);

    TCHAR* readable = nullptr;
    result = ConvertHex2TavoNet(code.c_str(), &readable);
    std::u16string command = readable ? readable : u"";
    m_pUtilities->FreeBuffer(&readable);
    if (result != 0) return result;

    auto unsignedValue = [&](const std::u16string& digits) {
      std::uint32_t v = 0;
      m_pUtilities->Hex2Decimal(digits, v);  // an empty field reads as 0
      return v;
    };
    int itemLength = 0;
    switch (TavoNetVocabularyType(command)) {
      case 'X':
        itemLength = 4;
        break;
      case 'W': {
        std::u16string digits = Field(text, 4, 4);
        owned->value = command.substr(0, 4) == u"LW00" ? digits : Decimal(long(unsignedValue(digits)));
        itemLength = 8;
        break;
      }
      case 'L':
        owned->value = Decimal(long(std::int32_t(unsignedValue(Field(text, 4, 8)))));
        itemLength = 12;
        break;
      case 'V':
        owned->value = Decimal(long(unsignedValue(Field(text, 4, 4))));
        itemLength = 8;
        break;
      case 'D':
        owned->dimension = Decimal(long(unsignedValue(Field(text, 4, 4))));
        owned->value = Decimal(long(std::int32_t(unsignedValue(Field(text, 8, 8)))));
        itemLength = 16;
        break;
      case 'T': {
        std::u16string count = Field(text, 4, 4);
        std::uint32_t bytes = count.empty() ? 0 : unsignedValue(count);
        itemLength = 8;
        if (bytes != 0) {
          size_t even = (size_t(bytes) + 1) / 2 * 2;
          result = ConvertHexString2AsciiString(Field(text, 8, even * 2), owned->value);
          // A count beyond the text (a sign in the field reads as a huge number)
          // ends the item with the text.
          itemLength = int(std::min(8 + even * 2, text.size()));
        }
        break;
      }
      case 'M':
        owned->command = command;
        m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Not implemented TavoNet command found: Command: >%s<",
                         command.c_str());
        *record = owned.release();
        return KELV_OK;
      default:
        return KELV_NOT_SUPPORTED;
    }
    owned->command = command;
    *length = itemLength;
    *record = owned.release();
    return result;
  });
}

std::int32_t CTavoNet::ConvertHexString2AsciiString(const std::u16string& hex, std::u16string& text) {
  text.clear();
  if (hex.empty()) return KELV_INVALID_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertHexString2AsciiString"), [&] {
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      unsigned code = DigitValue(hex[i]) * 16 + DigitValue(hex[i + 1]);
      if (code != 0) text.push_back(char16_t(code));
    }
    return KELV_OK;
  });
}

}  // namespace nsKelvUtilities
