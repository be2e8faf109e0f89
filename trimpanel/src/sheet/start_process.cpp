// Starting programs with an argument vector.
#include "sheet/start_process.h"

#include "platform/files.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/ui/dialog.h"

namespace {

// Starts a program with an argument vector through a replaceable starter, which by default
// launches a real process. StartProcess expands environment variables in the path first and, given
// an owner dialog, keeps its window disabled during the call. With wait set, success means the
// program has ended, whatever its exit code.
bool startForReal(const std::string& program, const std::vector<std::string>& args, bool /*elevate*/, bool wait) {
  // There is no elevation here: the program runs with the applet's rights.
  platform::Process p;
  platform::ProcessOptions options;
  options.detached = !wait;
  if (!p.start(platform::to_native_path(program), args, options)) return false;
  if (!wait) return true;
  p.wait(INFINITE);
  return p.exit_code() != STILL_ACTIVE;
}

ProcessStarter& starter() {
  static ProcessStarter s = startForReal;
  return s;
}

}  // namespace

// An empty starter brings back the real one, so the stored function stays callable.
void SetProcessStarter(ProcessStarter s) { starter() = s ? std::move(s) : ProcessStarter(startForReal); }

bool StartProcess(platform::ui::Dialog* owner, const std::string& program, const std::vector<std::string>& args,
                  bool elevate, bool wait) {
  const std::string expanded = platform::expand_environment(program);
  if (expanded.empty()) return false;
  if (!owner) return starter()(expanded, args, elevate, wait);
  return owner->with_window_disabled([&] { return starter()(expanded, args, elevate, wait); });
}
