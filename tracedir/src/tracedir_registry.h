// The registry of product log folders: HKLM "SOFTWARE\Orvanta\Tracedir", one REG_SZ
// value per product (name = product, data = its log folder, NUL stored).
#pragma once
#include <string>
#include <string_view>

namespace tracedir {

inline constexpr char16_t kTracedirKey[] = u"SOFTWARE\\Orvanta\\Tracedir";
// The key as shown to the user.
inline constexpr char16_t kTracedirKeyText[] = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Tracedir";

// Writes `folder` as the product's value when it has none, or when `overwrite`.
// True when the last registry call (the write, or the query when nothing was
// written) succeeded. An invalid product name is refused.
bool RegisterProductFolder(std::u16string_view product, std::u16string_view folder, bool overwrite);
// Deletes the product's value; a missing value counts as success.
bool UnregisterProduct(std::u16string_view product);

}  // namespace tracedir
