// The product log folders: where each product's folders lie below the common
// application-data folder, creating them, opening them to the writers of the
// installation, and the shortcut from the default log folder to a custom one.
//
// Paths are Windows paths in wide text ("C:\ProgramData\Orvanta\X\Log"); the file
// layer maps them onto the machine root and finds existing components without
// regard to case, so "\ORVANTA\" and "\Orvanta\" are one folder.
#pragma once
#include <string>
#include <string_view>

namespace tracedir {

// True when `product` may be used as a value name and a folder name: one path
// component without ":" (so a name from the command line or the dialog never
// leaves the product tree).
bool IsValidProductName(std::u16string_view product);

// Common application data + "\Orvanta\" + product + "\Log"; empty when the product
// name is not valid or the common application-data folder is unknown.
std::u16string DefaultLogFolder(std::u16string_view product);
// Common application data + "\ORVANTA\" + product; empty in the same cases.
std::u16string ProductFolder(std::u16string_view product);

// A custom log folder as the tool keeps it: a Windows path with a drive letter
// ("D:\Logs\X"), or a native path below the machine root turned into that form.
// Empty for anything else (a native path outside the root, a relative path, a
// device or network path), so a folder from the command line or the folder
// browser never leaves the machine root.
std::u16string MachineFolderPath(std::u16string_view path);

bool IsFolder(std::u16string_view path);
// Creates the folder with every missing parent; an existing folder counts as success.
bool CreateFolder(std::u16string_view path);
bool EnsureFolder(std::u16string_view path);
// Opens the folder to the writers of the installation: when an access group is
// configured (ORVANTA_ACCESS_GROUP), the folder is given to that group with
// group read, write and search and the set-group bit, so files made in it stay the
// group's. The owner's rights and the read rights of others stay; write for all
// users is taken away, so no folder is ever writable by all users. Without a
// configured group the folder keeps its rights (its owner, the installing
// administrator, writes it). A symbolic link is refused (access denied).
bool GrantEveryoneFullAccess(std::u16string_view path);
bool EnsureFolderWithAccess(std::u16string_view path);

// Writes the shortcut `shortcut_path` leading to `target`. On this system a
// shortcut is a symbolic link to the target folder; an existing shortcut is
// replaced.
bool CreateFolderShortcut(std::u16string_view shortcut_path, std::u16string_view target);

}  // namespace tracedir
