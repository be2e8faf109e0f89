/*
 * Drives the dialogs from a script and adds a "wait" step that lasts until the main dialog has
 * applied a given command. Work posted to the dialog calls wake, which ends WaitPosted, and Wait
 * then pumps the dialog and checks its count again.
 */
#include "app/ui_script.h"

#include <chrono>

#include "dialogs/serimate_dlg.h"

namespace nsSerimate {

using platform::ui::ScriptRunner;

void ScriptedUi::wake(platform::ui::Dialog&) {
  {
    // The flag remembers a wake that arrives between pump and WaitPosted, which the condition
    // variable alone would lose.
    std::lock_guard lock(m_Mutex);
    m_Pending = true;
  }
  m_Posted.notify_all();
}

void ScriptedUi::WaitPosted(unsigned ms) {
  std::unique_lock lock(m_Mutex);
  m_Posted.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_Pending; });
  m_Pending = false;
}

int ScriptedUi::message_box(platform::ui::Dialog* owner, const std::string& text, const std::string& caption,
                            UINT style) {
  if (onBox) onBox("box " + caption + "|" + ScriptRunner::one_line(text));
  return HeadlessUi::message_box(owner, text, caption, style);
}

UiScript::UiScript(ScriptedUi& ui, std::string logPath) : m_Ui(ui), m_Runner(ui, std::move(logPath)) {
  // The callback holds this object's address, so no box may be shown through the ui after the
  // object is gone.
  m_Ui.onBox = [this](const std::string& line) { m_Runner.log(line); };
  m_Runner.add_step("wait", {3, 3, [this](platform::ui::Dialog& d, const ScriptRunner::Words& s) {
                               if (Wait(d, s[1], static_cast<unsigned>(ScriptRunner::number(s[2])))) {
                                 m_Runner.log("waited " + s[1]);
                               } else {
                                 m_Runner.log("failure no " + s[1] + " within " + s[2] + " ms");
                               }
                               return true;
                             }});
}

bool UiScript::Load(const std::string& scriptPath) { return m_Runner.load(scriptPath); }

bool UiScript::Wait(platform::ui::Dialog& d, const std::string& command, unsigned ms) {
  auto* main = dynamic_cast<CSerimateDlg*>(&d);
  if (!main) return false;
  // Waits are counted for each command: the second "wait" for the same one needs Applied to reach
  // 2, so an earlier completion cannot satisfy it.
  const int wanted = ++m_Waited[command];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    m_Ui.pump(d);
    if (main->Applied(command) >= wanted) return true;
    if (d.ended()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // The cast drops fractions, so 0.4 ms left would become 0 and the loop would spin; adding 1
    // rounds up.
    m_Ui.WaitPosted(static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
  }
}

}  // namespace nsSerimate
