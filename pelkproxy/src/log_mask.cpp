/*
 * Copies a text field by field between its '|' signs, remembering whether the last field named a
 * record so that the next is masked; data is masked whole on its header's word, or else goes
 * through the same walk.
 */
#include "log_mask.h"

#include <string_view>

namespace nsKelvPelkProxy {

namespace {

bool NamesRecord(std::u16string_view field) { return field.ends_with(u"WT25") || field.ends_with(u"WT70"); }

}  // namespace

std::u16string MaskedHeaderData(const TCHAR* text) {
  if (!text) return std::u16string();
  const std::u16string_view all(text);
  std::u16string out;
  bool record = false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = all.find(u'|', start);
    const std::u16string_view field = all.substr(start, cut == std::u16string_view::npos ? cut : cut - start);
    // An empty record stays empty: "A|WT25||B" is unchanged, "A|WT25|xy|B" becomes "A|WT25|***|B".
    out += (record && !field.empty()) ? std::u16string_view(kMaskedRecord) : field;
    record = NamesRecord(field);
    if (cut == std::u16string_view::npos) return out;
    out += u'|';
    start = cut + 1;
  }
}

std::u16string MaskedData(const TCHAR* header, const TCHAR* data) {
  if (!data) return std::u16string();
  if (header && NamesRecord(header) && *data) return kMaskedRecord;
  return MaskedHeaderData(data);
}

}  // namespace nsKelvPelkProxy
