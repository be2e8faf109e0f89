// Drives a headless run of the program from a script file, for tests and
// unattended runs: the answers to message boxes and what to do in each modal
// dialog, one step a line. What the run showed goes to a log file, one line
// each, as it happens.
//
//   # a comment
//   box <answer>            the next message box is answered so (1 OK, 2 Cancel, 6 Yes, 7 No)
//   dialog <template>       the next modal dialog must be this template (0: any); the
//                           steps below, up to the next "dialog", drive it
//   text <id> <text>        types the text into an edit (replacing it)
//   select <id> <index>     chooses an entry of a list
//   click <id>              clicks a button, check box, radio button or picture
//   spin <id> <delta>       steps an up-down control
//   log <id>                logs the control's state
//   wait-raise <ms>         waits for a request to come to the front
//   end <result>            ends the dialog with the result
//
// Log lines: "dialog <template> <caption>", "control <id> visible=<0|1>
// enabled=<0|1> check=<n> sel=<n> text=<text>", "raised" or "not raised",
// "refused <step>" for a step the dialog refused, and at the end "box
// <caption>|<text>" for each box shown and "failure <text>" for each dialog or
// box the script had no answer for.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/headless_ui.h"

class UiScript {
 public:
  // Waits for a raise request of the running dialog; false when none came.
  using RaiseWait = std::function<bool(platform::ui::Dialog&, unsigned ms)>;

  // Loads the script into `ui`'s answer queues. False when the file cannot be read
  // or a line is not understood (the log names it).
  UiScript(platform::ui::HeadlessUi& ui, std::string logPath, RaiseWait raiseWait);
  bool Load(const std::string& scriptPath);
  // Logs the boxes shown and the failures.
  void Finish();

 private:
  void Log(const std::string& line);
  void Run(platform::ui::Dialog& dialog, const std::vector<std::vector<std::string>>& steps);

  platform::ui::HeadlessUi& ui_;
  std::string logPath_;
  RaiseWait raiseWait_;
};
