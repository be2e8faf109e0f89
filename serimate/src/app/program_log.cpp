/*
 * Turns the LOGGING keys of the settings file into the logger's state at start and frames each run
 * with START and STOP banners. The type is read separately at start and at stop, so an edit to the
 * file during the run decides whether the STOP banner appears.
 */
#include "app/program_log.h"

#include "app/settings_file.h"
#include "kelv/kelv_codes.h"
#include "platform/text.h"

namespace nsSerimate {

namespace {

const std::u16string kDashes(71, u'-');

// The build date and time as the compiler gives them ("Nov  2 2015", "14:11:48").
const std::u16string kBuildDate = platform::cp1252_to_utf16(__DATE__);
// Date and time are fixed when this source file is compiled, so a build that does not recompile it
// keeps the older stamp.
const std::u16string kBuildTime = platform::cp1252_to_utf16(__TIME__);

}  // namespace

void StartProgramLog(nsKelvUtilities::CDebugLogger& logger, const std::string& settingsFile,
                     const std::string& programFolder) {
  const std::int32_t type = ReadLogType(settingsFile);
  if (type == 0) {
    logger.SetType(0);
    logger.SetLogLevelValue(50);
    return;
  }
  // A type such as 4 has neither output bit, so the logger is left untouched.
  if ((type & 3) == 0) return;
  const std::u16string folder = platform::cp1252_to_utf16(programFolder);
  logger.Init(type, 10000000, u"Serimate", folder.c_str(), u"Serimate.log", -13001);
  logger.SetLogLevelValue(ReadLogLevel(settingsFile));
  logger.SetEncoding(-2);
  if (type & 2) {
    logger.Print(30, u"", u"%s", kDashes.c_str());
    logger.Print(30, u"", u"START %s %s \tCreated: %s %s", u"Serimate", kProgramVersion, kBuildDate.c_str(),
                 kBuildTime.c_str());
    logger.Print(30, u"", u"%s", kDashes.c_str());
  }
}

void WriteStopBanner(nsKelvUtilities::CDebugLogger& logger, const std::string& settingsFile) {
  if ((ReadLogType(settingsFile) & 2) == 0) return;
  logger.Print(30, u"", u"%s", kDashes.c_str());
  logger.Print(30, u"", u"STOP %s", u"Serimate");
  logger.Print(30, u"", u"%s", kDashes.c_str());
}

}  // namespace nsSerimate
