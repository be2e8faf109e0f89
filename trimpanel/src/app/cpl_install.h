// Filing the applet under control-panel category 2: a REG_DWORD value named after
// the applet's file under the category key (or, when that key cannot be opened,
// under the older key of the same purpose).
#pragma once

inline constexpr const char* kCategoryKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Extended Properties\\System.ControlPanel.Category";
inline constexpr const char* kCategoryKeyOld =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Extended "
    "Properties\\{305CA226-D286-468e-B848-2B2E8E697B74} 2";
inline constexpr const char* kAppletValueName = "%SystemRoot%\\system32\\Trimpanel.cpl";
inline constexpr unsigned kAppletCategory = 2;

// Create the value when it is missing (an existing one stays); nothing when neither
// key can be opened. Both answer 0 and report nothing.
extern "C" long Install();
extern "C" long Uninstall();
