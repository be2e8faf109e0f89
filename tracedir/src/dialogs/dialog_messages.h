// What the log folder dialogs share for their message boxes: the styles and
// answers by name, and wide text (paths, product names) in the dialogs' 8-bit
// (Windows-1252) form.
#pragma once
#include <string>
#include <string_view>

#include "platform/notifier.h"
#include "platform/text.h"

namespace tracedir {

using platform::IDYES;
using platform::MB_ICONERROR;
using platform::MB_ICONINFORMATION;
using platform::MB_ICONQUESTION;
using platform::MB_ICONWARNING;
using platform::MB_OK;
using platform::MB_YESNO;

inline std::string narrow(std::u16string_view text) { return platform::utf16_to_cp1252(text); }

}  // namespace tracedir
