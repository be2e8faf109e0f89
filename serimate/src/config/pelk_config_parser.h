// Reads values out of the configuration texts of the outside communication server:
// records 'key|value|' and parameter records 'PARA02|key|value|'. Keys are found as
// pieces of text without regard to case (the server builds its texts for this
// reader); values keep their case and run to the next '|' or to the end.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/containers/kelvstringlist.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "serimate_codes.h"

namespace nsSerimate {

// The parameters of one server device. Texts are unbounded, so long values are
// kept whole instead of being cut at a fixed field size.
struct PelkConfigParams {
  std::u16string name;
  std::u16string address;
  std::u16string deviceState;
  std::u16string TextConvert;
  std::u16string connparamsect;
  std::u16string IsUnicodeDevice;
};

class CPelkConfigParser {
 public:
  CPelkConfigParser();
  virtual ~CPelkConfigParser();
  CPelkConfigParser(const CPelkConfigParser&) = delete;
  CPelkConfigParser& operator=(const CPelkConfigParser&) = delete;

  // The value of the first record of `key` at or after `start`; answers the
  // position of the '|' ending the value (the text's length when none does), or
  // -10002 with `value` untouched.
  std::int32_t FindValueOfKey(const std::u16string& text, const std::u16string& key, std::u16string& value,
                              std::int32_t start);
  // The same for 'PARA02|key|value|'.
  std::int32_t FindValueOfParaKey(const std::u16string& text, const std::u16string& key, std::u16string& value,
                                  std::int32_t start);
  // Appends every value of `key` the list does not hold yet; -10002 for an empty text.
  std::int32_t GetAllUniqueValuesOfKey(const std::u16string& text, const std::u16string& key,
                                       nsKelvUtilities::CKelvStringList& list);
  std::int32_t GetAllDeviceNames(const std::u16string& text, const std::u16string& key,
                                 nsKelvUtilities::CKelvStringList& sections, nsKelvUtilities::CKelvStringList& names);
  // 0 for a device of category "2" or "7", -12003 for another category, -10002
  // when the name or the category is missing. Defaults fill absent keys.
  std::int32_t GetConfigParams(const std::u16string& text, PelkConfigParams& params);

 private:
  std::int32_t FindPiece(const std::u16string& text, const std::u16string& piece, std::u16string& value,
                         std::int32_t start, bool pieceEndsKey);

  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pCriticalSection;
};

}  // namespace nsSerimate
