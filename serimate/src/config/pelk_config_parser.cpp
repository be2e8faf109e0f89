/*
 * Finds values in '|' separated texts by searching for the key and cutting out what follows it up
 * to the next '|'. All lookups end in FindPiece, which returns the end of the value so that a
 * caller can go on from there: GetAllUniqueValuesOfKey walks a whole text that way, and
 * GetConfigParams uses the end of the name record as the start for its other keys. No text is kept
 * between calls.
 */
#include "config/pelk_config_parser.h"

#include <mutex>

namespace nsSerimate {

namespace {

// Lower case in the C locale: only ASCII letters change.
std::u16string LowerAscii(const std::u16string& text) {
  // Folding keeps the length, so a position found in the lowered copy is valid in the original
  // text, from which the value is cut.
  std::u16string out(text);
  for (auto& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

}  // namespace

CPelkConfigParser::CPelkConfigParser()
    : m_pCriticalSection(std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"PelkConfigParser")) {}

CPelkConfigParser::~CPelkConfigParser() = default;

// Finds `piece` (lower-cased) at or after `start`. With pieceEndsKey the piece
// already carries the '|' behind the key; otherwise the next '|' ends the key.
std::int32_t CPelkConfigParser::FindPiece(const std::u16string& text, const std::u16string& piece,
                                          std::u16string& value, std::int32_t start, bool pieceEndsKey) {
  // GetConfigParams and GetAllUniqueValuesOfKey already hold this lock when they get here, so it
  // has to be one that the same thread can take again.
  std::lock_guard lock(*m_pCriticalSection);
  if (text.empty() || start < 0 || size_t(start) > text.size()) return SM_NOT_FOUND;
  const std::u16string lowerText = LowerAscii(text);
  const size_t found = lowerText.find(LowerAscii(piece), size_t(start));
  if (found == std::u16string::npos) return SM_NOT_FOUND;
  size_t keyEnd;
  if (pieceEndsKey) {
    // With key "name" the piece is "PARA02|name|", 12 characters long. In "PARA02|name|Gate|" it
    // is found at 0, so keyEnd is 11, the value runs from 12 to 15 and the answer is 16.
    keyEnd = found + piece.size() - 1;
  } else {
    // The key may be only the start of the field name: "SECT" in "SECT1|A|" matches at 0, the key
    // ends at the '|' at 5, the value is "A" and the answer is 7.
    keyEnd = text.find(u'|', found);
    if (keyEnd == std::u16string::npos) return SM_NOT_FOUND;
  }
  size_t valueEnd = text.find(u'|', keyEnd + 1);
  if (valueEnd == std::u16string::npos) valueEnd = text.size();
  value = text.substr(keyEnd + 1, valueEnd - keyEnd - 1);
  return std::int32_t(valueEnd);
}

std::int32_t CPelkConfigParser::FindValueOfKey(const std::u16string& text, const std::u16string& key,
                                               std::u16string& value, std::int32_t start) {
  return FindPiece(text, key, value, start, false);
}

std::int32_t CPelkConfigParser::FindValueOfParaKey(const std::u16string& text, const std::u16string& key,
                                                   std::u16string& value, std::int32_t start) {
  return FindPiece(text, u"PARA02|" + key + u"|", value, start, true);
}

std::int32_t CPelkConfigParser::GetAllUniqueValuesOfKey(const std::u16string& text, const std::u16string& key,
                                                        nsKelvUtilities::CKelvStringList& list) {
  std::lock_guard lock(*m_pCriticalSection);
  if (text.empty()) return SM_NOT_FOUND;
  std::int32_t position = 0;
  // "SECT1|A|SECT2|B|SECT3|A|" adds "A" and "B" once each. The loop ends because each answer lies
  // beyond the position the search began at.
  while (size_t(position) < text.size()) {
    std::u16string value;
    const std::int32_t end = FindValueOfKey(text, key, value, position);
    if (end < 0) break;
    if (list.Find(value.c_str()) == nsKelvUtilities::KELV_NOT_FOUND) list.Push_back(value.c_str());
    position = end;
  }
  // A text without the key is no error: the list stays as it was.
  return SM_OK;
}

std::int32_t CPelkConfigParser::GetAllDeviceNames(const std::u16string& text, const std::u16string& key,
                                                  nsKelvUtilities::CKelvStringList& sections,
                                                  nsKelvUtilities::CKelvStringList& names) {
  // The two lists are filled by separate passes that drop duplicates, so equal indexes need not
  // belong to the same device.
  std::int32_t result = GetAllUniqueValuesOfKey(text, key, sections);
  if (result == SM_OK) result = GetAllUniqueValuesOfKey(text, u"name", names);
  return result;
}

std::int32_t CPelkConfigParser::GetConfigParams(const std::u16string& text, PelkConfigParams& params) {
  std::lock_guard lock(*m_pCriticalSection);
  // The reset comes before the first return, so even a failed call leaves defaults and no values
  // of an earlier device.
  params = PelkConfigParams{};
  params.address = u"0";
  params.deviceState = u"1";
  params.TextConvert = u"0";
  params.IsUnicodeDevice = u"0";
  if (text.empty()) return SM_NOT_FOUND;
  const std::int32_t from = FindValueOfParaKey(text, u"name", params.name, 0);
  if (from < 0 || params.name.empty()) return SM_NOT_FOUND;
  // Later keys are sought behind the name record only.
  FindValueOfParaKey(text, u"address", params.address, from);
  // The results of these lookups are ignored because a missing key leaves the default in its
  // field.
  FindValueOfParaKey(text, u"deviceState", params.deviceState, from);
  FindValueOfParaKey(text, u"TextConvert", params.TextConvert, from);
  FindValueOfParaKey(text, u"connparamsect", params.connparamsect, from);
  FindValueOfParaKey(text, u"IsUnicodeDevice", params.IsUnicodeDevice, from);
  std::u16string category;
  if (FindValueOfParaKey(text, u"devcategory", category, from) < 0) return SM_NOT_FOUND;
  // The fields are already filled when another category is answered, so the caller can still name
  // the device it skips.
  return (category == u"2" || category == u"7") ? SM_OK : SM_OTHER_CATEGORY;
}

}  // namespace nsSerimate
