// The readable form of device telegrams: each item its four-character code and its
// fields, all followed by "|"; a list is closed by the item "LX02".
#include "kelv/codec/tavonet.h"
#include "kelv/kelv_operation.h"
#include "tavonet_text.h"

namespace nsKelvUtilities {

// Writes the records in map position order. A null or empty map clears the text; otherwise the
// items are appended to what the text already holds.
std::int32_t CTavoNet::BuildTavoNetTelegramAscii(CKelvIndexPointerMap* records, std::u16string& text) {
  if (!records || records->Empty()) {
    text.clear();
    return KELV_OK;
  }
  const TCHAR* name = TAVO_NAME(u"BuildTavoNetTelegramAscii");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    std::int32_t result = KELV_OK;
    int size = records->Size();
    for (int position = 0; position < size; ++position) {
      std::int32_t index = 0;
      void* pointer = nullptr;
      std::int32_t got = records->Get(position, index, pointer);
      if (got != 0) {
        result = got;
        // Leaves the loop only, so the text built so far is still finished and handed out along
        // with the error.
        break;
      }
      auto* record = static_cast<TavoNetTelegramData*>(pointer);
      if (!record) continue;
      switch (TavoNetVocabularyType(record->command)) {
        case 'X':
        // The value of a V record is left out: the hex reader stores the byte count of the list
        // there, and the readable form closes a list with "LX02" instead.
        case 'V':
          text += record->command + u"|";
          break;
        case 'W':
        case 'L':
        case 'T':
          text += record->command + u"|" + record->value + u"|";
          break;
        case 'D':
          text += record->command + u"|" + record->value + u"|" + record->dimension + u"|";
          break;
        case 'M':
          m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Not implemented TavoNet command found: Command: >%s<",
                           record->command.c_str());
          // The loop goes on after an item that cannot be written. Later items still reach the
          // text and do not reset the error, so a failed result can come with a partial text.
          result = KELV_NOT_SUPPORTED;
          break;
        default:
          m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Unknown TavoNet command: Command: >%s<",
                           record->command.c_str());
          result = KELV_NOT_SUPPORTED;
      }
    }
    // Every item ends in "|", but the last one is dropped: "LW00|12|" becomes "LW00|12".
    if (!text.empty() && text.back() == u'|') text.pop_back();
    return result;
  });
}

// Cleans the text, finds the first code and passes both on. Texts that are empty, or become empty
// once trimmed, count as success and add no records.
std::int32_t CTavoNet::ParseTavoNetTelegramAscii(const std::u16string& text, CKelvIndexPointerMap* records) {
  if (text.empty()) return KELV_OK;
  if (!records) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ParseTavoNetTelegramAscii"), [&] {
    std::u16string clean = text;
    m_pUtilities->TrimAll(clean);
    // Line ends are removed, not turned into separators, so an item broken across two lines is
    // joined again.
    for (const TCHAR* lineEnd : {u"\r\n", u"\r", u"\n"}) {
      std::u16string replaced;
      m_pUtilities->ReplaceString(clean.c_str(), lineEnd, u"", replaced);
      clean = replaced;
    }
    if (clean.empty()) return KELV_OK;
    // Drops a short prefix up to and including its marker: "ab!LW00|5" becomes "LW00|5". A marker
    // after the fifth character is kept as data. The search for "?" runs on what the "!" step
    // left.
    for (char16_t marker : {u'!', u'?'}) {
      size_t at = clean.find(marker);
      if (at != std::u16string::npos && at <= 4) clean.erase(0, at + 1);
    }
    // Only one bar is removed, so "LW00||" still holds an item with an empty value.
    if (!clean.empty() && clean.back() == u'|') clean.pop_back();
    size_t bar = clean.find(u'|');
    std::u16string first;
    if (bar != std::u16string::npos)
      first = clean.substr(0, bar);
    else if (clean.size() == 4)
      first = clean;
    if (first.empty()) return KELV_NOT_SUPPORTED;
    return CheckGetTavoNetTelegramAscii(first, clean, records);
  });
}

// A code of type V starts a list that is read to the end of the text; any other code gives a
// single record at index 0. The map must have these indexes free, as a taken one ends the read
// with KELV_COMMAND_RECORD. Records inserted before a failure stay in the map.
std::int32_t CTavoNet::CheckGetTavoNetTelegramAscii(std::u16string command, std::u16string text,
                                                    CKelvIndexPointerMap* records) {
  if (command.empty()) return KELV_OK;
  if (!records) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"CheckGetTavoNetTelegramAscii"), [&] {
    TavoNetTelegramData* record = nullptr;
    if (TavoNetVocabularyType(command) != 'V') {
      // Skips the code and its bar: in "LW00|5" the value starts at 5.
      int position = int(command.size()) + 1;
      std::int32_t result = GetSingleTavoNetDataAscii(command, text, &position, &record);
      if (result == 0 && records->Insert(0, record) != 0) {
        DeleteTavoNetTelegramData(&record);
        return KELV_COMMAND_RECORD;
      }
      return result;
    }
    // Zero tells GetSingleTavoNetDataAscii that the opening list code has not been skipped yet.
    int position = 0;
    std::int32_t index = 0;
    // Each pass stores one item, then reads the next code. With a V code VVVV, "VVVV|LW00|5|LX02"
    // moves the position to 5, then to 10 for the value and 12 after it; no bar follows, so the
    // rest is compared with the closing item.
    for (;;) {
      if (GetSingleTavoNetDataAscii(command, text, &position, &record) != 0) return KELV_COMMAND_RECORD;
      if (records->Insert(index, record) != 0) {
        DeleteTavoNetTelegramData(&record);
        return KELV_COMMAND_RECORD;
      }
      ++index;
      size_t bar = text.find(u'|', size_t(position));
      if (bar == std::u16string::npos) {
        // A list code without its "|" leaves the position behind the end: nothing remains.
        const size_t remaining = size_t(position) < text.size() ? text.size() - size_t(position) : 0;
        // The last "LX02" has no bar because the final one was stripped. Any other rest ends the
        // read with KELV_OK and makes no record.
        if (remaining >= 4 && text.substr(size_t(position), 4) == u"LX02") {
          std::int32_t result = GetSingleTavoNetDataAscii(u"LX02", text, &position, &record);
          if (result == 0 && records->Insert(index, record) != 0) {
            DeleteTavoNetTelegramData(&record);
            return KELV_COMMAND_RECORD;
          }
          return result;
        }
        return KELV_OK;
      }
      command = text.substr(size_t(position), bar - size_t(position));
      // An item with too many or too few fields shifts the following codes; the fixed length
      // catches many such shifts.
      if (command.size() != 4) return KELV_COMMAND_LENGTH;
      position = int(bar) + 1;
      if (size_t(position) > text.size()) return KELV_OK;
    }
  });
}

// On success the position stands behind the item and the caller owns the record. If reading fails,
// the record is null and the position is unchanged, because both are set only at the end.
std::int32_t CTavoNet::GetSingleTavoNetDataAscii(std::u16string command, std::u16string text, int* position,
                                                 TavoNetTelegramData** record) {
  if (!position || !record || *position < 0) return KELV_NULL_ARGUMENT;
  const TCHAR* name = TAVO_NAME(u"GetSingleTavoNetDataAscii");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    *record = nullptr;
    TavoNetTelegramData* made = nullptr;
    std::int32_t result = AllocateTavoNetTelegramData(&made);
    if (result != 0) return result;
    std::unique_ptr<TavoNetTelegramData> owned(made);
    owned->command = command;
    size_t at = size_t(*position);
    // One field from `at` to the next "|" (or the end); throws when it would start
    // beyond the end of the text.
    auto field = [&](std::u16string& out) {
      std::u16string rest = text.substr(at);
      size_t bar = rest.find(u'|');
      out = rest.substr(0, bar);
      // The last field leaves the position at the text's end, not beyond it, so a further field
      // reads as empty instead of throwing.
      at = bar == std::u16string::npos ? text.size() : at + bar + 1;
    };
    switch (TavoNetVocabularyType(command)) {
      case 'X':
        break;
      case 'V':
        if (at == 0) at = command.size() + 1;
        break;
      case 'W':
      case 'L':
      case 'T':
      // M items are accepted here with one value, although BuildTavoNetTelegramAscii refuses to
      // write them.
      case 'M':
        field(owned->value);
        break;
      case 'D':
        field(owned->dimension);
        field(owned->value);
        break;
      default:
        m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Unknown TavoNet-command >%s<", command.c_str());
        // A single item passes this code on to the caller; inside a list it turns into
        // KELV_COMMAND_RECORD.
        return KELV_UNKNOWN_COMMAND;
    }
    *position = int(at);
    *record = owned.release();
    return KELV_OK;
  });
}

}  // namespace nsKelvUtilities
