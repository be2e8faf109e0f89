// A headless run of the program from a script file (the steps and log lines of
// platform/ui/script_runner.h). The device worker answers on its own threads,
// so a script waits for the records it expects before it looks at the fields:
//
//   wait <command> <ms>     applies posted records until one more record of the
//                           command than at the last wait for it has been applied
//
// logging "waited <command>", or "failure no <command> within <ms> ms" when the
// wait ran out. Each message box is logged as it is shown.
#pragma once
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "platform/ui/headless_ui.h"
#include "platform/ui/script_runner.h"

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

// The script runner with the program's "wait" step, boxes logged as shown.
class UiScript {
 public:
  UiScript(ScriptedUi& ui, std::string logPath);
  // Loads the script into the back end's answer queues; false when the file
  // cannot be read or a line is not understood (the log names it).
  bool Load(const std::string& scriptPath);

 private:
  bool Wait(platform::ui::Dialog& dialog, const std::string& command, unsigned ms);

  ScriptedUi& m_Ui;
  platform::ui::ScriptRunner m_Runner;
  std::map<std::string, int> m_Waited;
};

}  // namespace nsSerimate
