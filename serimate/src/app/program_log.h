// The program's log set-up at start and its stop banner at the end, both from the
// "LOGGING" keys of the settings file:
//
//   Type 0              every output off, threshold 50 ("Level" is ignored)
//   Type bit 0 or bit 1 the logger's mask is Type, log file "Serimate.log" in the
//                       program folder (10000000 bytes), threshold "Level"; with
//                       bit 1 the START banner (and at the end the STOP banner)
//   any other Type      the logger keeps its initial state
#pragma once
#include <string>

#include "kelv/log/debuglogger.h"

namespace nsSerimate {

inline constexpr const char16_t* kProgramVersion = u"V2.2";

void StartProgramLog(nsKelvUtilities::CDebugLogger& logger, const std::string& settingsFile,
                     const std::string& programFolder);
// Writes the STOP banner when the file's "Type" (read now) has bit 1.
void WriteStopBanner(nsKelvUtilities::CDebugLogger& logger, const std::string& settingsFile);

}  // namespace nsSerimate
