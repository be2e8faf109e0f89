// The command lines the system's printer dialogs are started with, as the
// program `rundll32` gets them (an argument vector, the entry point first):
//
//   printui.dll,PrintUIEntry /o  /n <printer>    the printer's queue
//   printui.dll,PrintUIEntry /p  /n <printer>    the printer's properties
//   printui.dll,PrintUIEntry /dl /n <printer>    delete the local printer
//   printui.dll,PrintUIEntry /dn /n <printer>    delete a connection to a printer
//   shell32.dll,SHHelpShortcuts_RunDLL AddPrinter   add a printer
//
// Entry points and options compare without regard to letter case, as the
// system's do; "/n<printer>" (the name glued to the option) is read too.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace printui {

enum class Action { kOpenQueue, kProperties, kDeleteLocal, kDeleteConnection, kAddPrinter };

struct Command {
  Action action = Action::kOpenQueue;
  std::string printer;  // 8-bit text (Windows-1252), as the starter passed it
};

// The command, or nothing with the reason in `error`.
std::optional<Command> ParseCommand(const std::vector<std::string>& args, std::string* error);

}  // namespace printui
