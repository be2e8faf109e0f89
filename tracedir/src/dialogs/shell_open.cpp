// Opening a folder in the file manager (see shell_open.h).
#include "dialogs/shell_open.h"

#include "platform/files.h"
#include "platform/process.h"

namespace tracedir {

namespace {

// How long the opener may take to hand the folder on.
constexpr DWORD kOpenerAnswerMs = 5000;
// The opener's exit code for a file or folder that does not exist.
constexpr DWORD kOpenerNoSuchFile = 2;

}  // namespace

int ShellOpenFolder(const std::u16string& folder, const std::string& opener) {
  if (!platform::directory_exists(folder)) return kShellPathNotFound;
  platform::Process process;
  platform::ProcessOptions options;
  options.detached = true;
  if (!process.start(opener, {platform::to_native_path(folder)}, options)) return kShellNoAssociation;
  // Without a file manager the opener ends with an error (a required tool was
  // not found, the action failed): the user is told so rather than nothing.
  if (process.wait(kOpenerAnswerMs) != WAIT_OBJECT_0) return kShellSuccess;
  const DWORD code = process.exit_code();
  if (code == 0) return kShellSuccess;
  return code == kOpenerNoSuchFile ? kShellPathNotFound : kShellNoAssociation;
}

std::string ShellOpenErrorText(int value) {
  const char* text = nullptr;
  switch (value) {
    case 0: text = "The operating system is out of memory or resources."; break;
    case 2: text = "The specified file was not found."; break;
    case 3: text = "The specified path was not found."; break;
    case 5: text = "The operating system denied access to the specified file."; break;
    case 8: text = "There was not enough memory to complete the operation."; break;
    case 11: text = "The .exe file is invalid (non-Microsoft Win32 .exe or error in .exe image)."; break;
    case 26: text = "A sharing violation occurred."; break;
    case 27: text = "The file name association is incomplete or invalid."; break;
    case 28: text = "The DDE transaction could not be completed because the request timed out."; break;
    case 29: text = "The DDE transaction failed."; break;
    case 30:
      text = "The Dynamic Data Exchange (DDE) transaction could not be completed because other DDE transactions "
             "were being processed.";
      break;
    case 31:
      text = "There is no application associated with the given file name extension. This error will also be "
             "returned if you attempt to print a file that is not printable.";
      break;
    case 32: text = "The specified DLL was not found."; break;
  }
  std::string result = "Error opening folder\n\n";
  return result + (text ? std::string(text) : "Unknown error (" + std::to_string(value) + ")");
}

}  // namespace tracedir
