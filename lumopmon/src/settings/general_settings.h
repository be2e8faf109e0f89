// The settings file lumopmon.ini, section [General]. Every value is a decimal
// integer; a key that is missing or empty when read is written back with its
// default ("%u") and the default is used. Nothing is cached: each read sees the file
// as it is now, so a change made by the control-panel applet counts at the next use.
#pragma once
#include <string_view>

// One setting: its key and its default.
struct GeneralSetting {
  const char* key;
  unsigned defaultValue;
};

namespace setting {
inline constexpr GeneralSetting kAutoRetryTime{"AutoRetryTime", 10000};
inline constexpr GeneralSetting kCleanUpAfterSeconds{"CleanUpAfterSeconds", 30};
inline constexpr GeneralSetting kCompressImage{"CompressImage", 1};
inline constexpr GeneralSetting kDeviceOpenDelay{"DeviceOpenDelay", 500};
inline constexpr GeneralSetting kDeviceOpenTimeout{"DeviceOpenTimeout", 30000};
inline constexpr GeneralSetting kDllLogLevel{"DllLogLevel", 2};
inline constexpr GeneralSetting kDeviceTimeout{"TAVODRVDeviceTimeout", 5000};
inline constexpr GeneralSetting kIgnoreFirstPSL03Timeout{"IgnoreFirstPSL03Timeout", 0};
inline constexpr GeneralSetting kIgnoreSmallPrintHead{"IgnoreSmallPrintHead", 0};
inline constexpr GeneralSetting kLabelPendingQueryUser{"LabelPendingQueryUser", 0};
inline constexpr GeneralSetting kLabelPendingSleepTime{"LabelPendingSleepTime", 100};
inline constexpr GeneralSetting kLogFileMaxSize{"LogFileMaxSize", 2048};
inline constexpr GeneralSetting kLogThreadDebugOutput{"LogThreadDebugOutput", 0};
inline constexpr GeneralSetting kPortLogLevel{"PortLogLevel", 2};
inline constexpr GeneralSetting kPSSPageSizeFix{"PSSPageSizeFix", 1};
inline constexpr GeneralSetting kResumeOnErrors{"ResumeOnErrors", 0};
inline constexpr GeneralSetting kShowDialogBox{"ShowDialogBox", 0};
inline constexpr GeneralSetting kShowLabelTooShortWarning{"ShowLabelTooShortWarning", 1};
inline constexpr GeneralSetting kUseOrvantaMaximumForm{"UseOrvantaMaximumForm", 1};
inline constexpr GeneralSetting kWriteStatistics{"WriteStatistics", 0};

inline constexpr GeneralSetting kAll[] = {
    kAutoRetryTime,         kCleanUpAfterSeconds,  kCompressImage,           kDeviceOpenDelay,
    kDeviceOpenTimeout,     kDllLogLevel,          kDeviceTimeout,           kIgnoreFirstPSL03Timeout,
    kIgnoreSmallPrintHead,  kLabelPendingQueryUser, kLabelPendingSleepTime,  kLogFileMaxSize,
    kLogThreadDebugOutput,  kPortLogLevel,         kPSSPageSizeFix,          kResumeOnErrors,
    kShowDialogBox,         kShowLabelTooShortWarning, kUseOrvantaMaximumForm, kWriteStatistics};
}  // namespace setting

// The value of `key` in [General] of the settings file (the reading rule above).
// A settings file that cannot be written still yields the default.
unsigned getGeneralSetting(std::string_view key, unsigned defaultValue);
inline unsigned getGeneralSetting(const GeneralSetting& s) { return getGeneralSetting(s.key, s.defaultValue); }
// TAVODRVDeviceTimeout by the same rule.
unsigned getDeviceTimeout();
// The size limit of a log file in bytes from LogFileMaxSize: 0 gives 2000000, 1 to
// 2048 that many thousand bytes, larger values are bytes.
unsigned logFileMaxBytes(unsigned logFileMaxSize);
