// Filepurge's run: delete every file of the name in the tree.
#include "filepurge.h"

#include "platform/files.h"

namespace filepurge {

bool Purger::Handle(const std::u16string& path) { return platform::delete_file(path); }

int RunDelete(const std::u16string& file, const std::u16string& folder) { return Purger().Run(file, folder); }

}  // namespace filepurge
