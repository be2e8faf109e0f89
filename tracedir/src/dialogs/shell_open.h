// Opening a folder in the desktop's file manager, with the shell's answers: a
// value above 32 on success, else one of the shell's error values.
#pragma once
#include <string>

namespace tracedir {

inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellPathNotFound = 3;
inline constexpr int kShellNoAssociation = 31;
inline constexpr int kShellSuccess = 42;

inline constexpr const char* kFolderOpener = "/usr/bin/xdg-open";

// Opens `folder` (a Windows path) with the desktop's opener (`opener`, "xdg-open"
// unless a test names another): 3 when the folder does not exist; 31 when no file
// manager can be started (the opener is missing, or it answers that it found no
// program for a folder); 42 once it was started. The opener hands the folder to
// the file manager and ends; one still running after a few seconds is taken as
// the file manager itself.
int ShellOpenFolder(const std::u16string& folder, const std::string& opener = kFolderOpener);
// "Error opening folder\n\n" followed by the text for `value`.
std::string ShellOpenErrorText(int value);

}  // namespace tracedir
