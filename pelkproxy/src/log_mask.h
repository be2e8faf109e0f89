// Texts on their way into the log with the device's stored password records
// blanked out. A record (items WT25 and WT70) is enciphered with a key every copy
// of the program holds, so in the log it would be as good as readable. In the
// readable form the record is the field after its code ("...|WT25|<record>|...");
// a request of its own carries it as the data of a header that ends in the code.
#pragma once
#include <string>

#include "pelkproxy/pelk_codes.h"

namespace nsKelvPelkProxy {

inline constexpr char16_t kMaskedRecord[] = u"***";

// One header-data text (or a header) with each record replaced by kMaskedRecord.
std::u16string MaskedHeaderData(const TCHAR* text);
// The data text of `header`: masked whole when the header names a record item.
std::u16string MaskedData(const TCHAR* header, const TCHAR* data);

}  // namespace nsKelvPelkProxy
