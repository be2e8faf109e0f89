// Reading the printer dialogs' command lines (see printui_command.h).
#include "printui_command.h"

#include "platform/text.h"

namespace printui {

namespace {

// The entry point is compared as one whole argument, so a blank after the comma makes it unknown.
constexpr const char* kPrintUiEntry = "printui.dll,PrintUIEntry";
constexpr const char* kShellEntry = "shell32.dll,SHHelpShortcuts_RunDLL";

// Lets a caller that does not want the reason pass null.
std::optional<Command> fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

// The entry point decides the grammar: the shell shortcut takes exactly one word, the printer
// entry takes options in any order. Completeness is checked after the loop, so "/n Office /o" and
// "/o /n Office" give the same command.
std::optional<Command> ParseCommand(const std::vector<std::string>& args, std::string* error) {
  if (args.empty()) return fail(error, "No entry point was given.");
  const std::string& entry = args[0];
  if (platform::equals_nocase(entry, kShellEntry)) {
    if (args.size() == 2 && platform::equals_nocase(args[1], "AddPrinter")) return Command{Action::kAddPrinter, {}};
    return fail(error, "The shell shortcut \"" + (args.size() > 1 ? args[1] : std::string()) + "\" is not offered.");
  }
  if (!platform::equals_nocase(entry, kPrintUiEntry)) return fail(error, "The entry point \"" + entry + "\" is not offered.");
  std::optional<Action> action;
  std::optional<std::string> printer;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<Action> given;
    if (platform::equals_nocase(a, "/o")) given = Action::kOpenQueue;
    else if (platform::equals_nocase(a, "/p")) given = Action::kProperties;
    else if (platform::equals_nocase(a, "/dl")) given = Action::kDeleteLocal;
    else if (platform::equals_nocase(a, "/dn")) given = Action::kDeleteConnection;
    if (given) {
      // Repeating an action is accepted, so "/o /o" opens the queue, while "/o /p" is refused.
      if (action && *action != *given) return fail(error, "More than one action was given.");
      action = given;
    } else if (platform::equals_nocase(a, "/n")) {
      // The next argument is the name whatever it looks like: "/n /p" names a printer "/p" and
      // asks for no properties. A later /n replaces an earlier one.
      if (i + 1 >= args.size()) return fail(error, "The option /n needs a printer name.");
      printer = args[++i];
    } else if (a.size() > 2 && platform::equals_nocase(a.substr(0, 2), "/n")) {
      // "/nOffice" gives "Office". This branch comes after the exact options, so a bare "/n" does
      // not reach it.
      printer = a.substr(2);
    } else {
      return fail(error, "The option \"" + a + "\" is not offered.");
    }
  }
  if (!action) return fail(error, "No action was given (/o, /p, /dl or /dn).");
  // An empty name, as from /n followed by an empty argument, is treated like a missing one.
  if (!printer || printer->empty()) return fail(error, "No printer was named (/n <printer>).");
  return Command{*action, *printer};
}

}  // namespace printui
