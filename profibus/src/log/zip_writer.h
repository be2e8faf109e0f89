// A minimal ZIP writer: one file packed with raw deflate into a new archive under
// its bare file name. The archive is written beside and renamed into place, so an
// existing archive of that name is replaced whole or not at all.
#pragma once
#include <string>

namespace profibus {

// Packs `file` (a native path) into `archive` with deflate level `level`.
// False when the file cannot be read or the archive not written.
bool ZipOneFile(const std::string& archive, const std::string& file, int level = 8);

}  // namespace profibus
