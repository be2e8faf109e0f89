// Opening a folder in the desktop's file manager, with the shell's answers: a
// value above 32 on success, else one of the shell's error values.
#pragma once
#include <string>

namespace tracedir {

inline constexpr int kShellFileNotFound = 2;
inline constexpr int kShellPathNotFound = 3;
inline constexpr int kShellNoAssociation = 31;
inline constexpr int kShellSuccess = 42;

// Opens `folder` (a Windows path) with "xdg-open": 3 when the folder does not
// exist, 31 when no file manager can be started, 42 once it was started.
int ShellOpenFolder(const std::u16string& folder);
// "Error opening folder\n\n" followed by the text for `value`.
std::string ShellOpenErrorText(int value);

}  // namespace tracedir
