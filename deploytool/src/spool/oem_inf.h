// Driver packages in the Windows INF folder ("%WINDIR%\inf"): a package's INF file
// is copied there under the next free name "oem<N>.inf", with its precompiled twin
// "oem<N>.pnf" beside it (here a text naming the file it was copied from). A package whose
// INF file is there already with the same bytes keeps its name.
#pragma once
#include <string>

namespace deploytool {

// The full path of `name` (a relative name is taken from the current folder), in
// at most `size` bytes with its NUL; false with the last error set otherwise.
bool FullPathName(const std::string& name, std::size_t size, std::string* out);

// Copies the INF file at `path` into the INF folder; false with the last error set.
bool CopyOemInf(const std::string& path);

}  // namespace deploytool
