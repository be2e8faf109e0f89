// The text of line bytes as the port's log lines show it: control bytes made
// readable, and the data of every password record item (WT25 "9725", WT70 "9770":
// a four-digit byte count and the record's bytes as hex digits) replaced by "*".
// The record's cipher hides the password from a casual reader only, so its bytes
// stay out of the log file. The search does not parse items: the codes are looked
// for anywhere, and data that merely contains them is masked as well (log only).
#pragma once
#include <cstdint>
#include <string>

namespace nsKelvPelkDriver {

std::u16string MaskPasswordRecords(std::u16string text);

}  // namespace nsKelvPelkDriver
