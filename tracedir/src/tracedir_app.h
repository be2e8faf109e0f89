// The program: with arguments it carries out the command line and ends (exit 0);
// without, it shows the log folder dialog on `ui` and ends when it is closed
// (exit 0, or 1 when the user lacks administrator rights).
#pragma once
#include <string>
#include <vector>

#include "platform/ui/ui.h"

namespace tracedir {

class CTracedirApp {
 public:
  int InitInstance(const std::vector<std::u16string>& args, platform::ui::Ui& ui);
};

}  // namespace tracedir
