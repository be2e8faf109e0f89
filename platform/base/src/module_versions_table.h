// The row type of the generated version table.
#pragma once
#include "platform/wintypes.h"

namespace platform::detail {

struct ModuleVersionRow {
  const char* name;
  WORD parts[4];
};

extern const ModuleVersionRow kModuleVersions[];

}  // namespace platform::detail
