// A headless run of the program from a script file, for tests and unattended
// runs: the answers to message boxes and what to do in each modal dialog, one
// step a line. The device worker answers on its own threads, so a script waits
// for the records it expects before it looks at the fields. What the run showed
// goes to a log file, one line each, as it happens.
//
//   # a comment
//   box <answer>            the next message box is answered so (1 OK, 2 Cancel)
//   dialog <template>       the next modal dialog must be this template (0: any);
//                           the steps below, up to the next "dialog", drive it
//   text <id> <text>        types the text into an edit (replacing it)
//   select <id> <index>     chooses an entry of a list
//   click <id>              clicks a button
//   wait <command> <ms>     applies posted records until one more record of the
//                           command than at the last wait for it has been applied
//   log <id>|all            logs one control's state, or every control's
//   end <result>            ends the dialog with the result
//
// Log lines: "dialog <template> <caption>", "control <id> visible=<0|1>
// enabled=<0|1> sel=<n> text=<text>" (a list adds "items=<a>|<b>|..."),
// "waited <command>", "box <caption>|<text>" for each box as it is shown (line
// ends written as "\n"), "refused <step> <id>" for a step the dialog refused and
// "failure <text>" for a wait that ran out, a dialog or box without an answer,
// or a script line not understood.
#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/headless_ui.h"

namespace nsSerimate {

// The headless back end with a wake-up for posted messages and boxes logged as shown.
class ScriptedUi : public platform::ui::HeadlessUi {
 public:
  using HeadlessUi::HeadlessUi;
  void wake(platform::ui::Dialog&) override;
  int message_box(platform::ui::Dialog* owner, const std::string& text, const std::string& caption,
                  UINT style) override;
  // Waits until a message was posted since the last call, or `ms` passed.
  void WaitPosted(unsigned ms);
  std::function<void(const std::string&)> onBox;

 private:
  std::mutex m_Mutex;
  std::condition_variable m_Posted;
  bool m_Pending = false;
};

class UiScript {
 public:
  UiScript(ScriptedUi& ui, std::string logPath);
  // Loads the script into the back end's answer queues; false when the file
  // cannot be read or a line is not understood (the log names it).
  bool Load(const std::string& scriptPath);

 private:
  void Log(const std::string& line);
  void Run(platform::ui::Dialog& dialog, const std::vector<std::vector<std::string>>& steps);
  bool Wait(platform::ui::Dialog& dialog, const std::string& command, unsigned ms);
  void LogControl(platform::ui::Dialog& dialog, int id);

  ScriptedUi& m_Ui;
  std::string m_LogPath;
  std::map<std::string, int> m_Waited;
};

}  // namespace nsSerimate
