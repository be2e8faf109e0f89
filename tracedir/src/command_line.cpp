// Carrying out the command line (see command_line.h).
#include "command_line.h"

#include "log_folders.h"
#include "tracedir_registry.h"

namespace tracedir {

namespace {

// Carries out one action on one product, chosen by the first argument. Registering is a chain in
// which each step needs the one before: a failure ends it without a message and leaves the
// finished steps in place.
void registerProduct(const std::vector<std::u16string>& args) {
  const std::u16string& product = args[1];
  std::u16string defaultFolder = DefaultLogFolder(product);
  std::u16string productFolder = ProductFolder(product);
  if (defaultFolder.empty() || productFolder.empty()) return;
  if (!EnsureFolderWithAccess(productFolder)) return;
  if (!EnsureFolderWithAccess(defaultFolder)) return;
  if (!RegisterProductFolder(product, defaultFolder, false)) return;
  if (args.size() < 3 || args[2] != u"-d" || args.size() < 4) return;
  std::u16string custom = MachineFolderPath(args[3]);
  if (custom.empty() || !EnsureFolderWithAccess(custom)) return;
  if (!CreateFolderShortcut(defaultFolder + u"\\Log.lnk", custom)) return;
  // The default folder is already registered here, so a custom folder that cannot be made or
  // linked leaves that registration standing.
  RegisterProductFolder(product, custom, true);
}

}  // namespace

int RunCommandLine(const std::vector<std::u16string>& args) {
  if (args.size() < 2) return 0;
  if (args[0] == u"-p") {
    registerProduct(args);
  } else if (args[0] == u"-r") {
    UnregisterProduct(args[1]);
  }
  return 0;
}

}  // namespace tracedir
