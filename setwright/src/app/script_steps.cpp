/*
 * Registers two extra steps with the script runner, one that waits for a raise request and one
 * that logs a control's state. Both return true whatever they find, so the outcome shows in the
 * log alone.
 */
#include "app/script_steps.h"

#include <string>

#include "dialogs/setwright_dlg.h"

using platform::ui::ScriptRunner;

void AddSetwrightSteps(ScriptRunner& runner) {
  runner.add_step("wait-raise", {2, 2, [&runner](platform::ui::Dialog& d, const ScriptRunner::Words& s) {
                                   // The cast gives null for a dialog of another type; "not
                                   // raised" is then logged at once, without waiting.
                                   auto* port = dynamic_cast<CSetwrightDlg*>(&d);
                                   const auto ms = static_cast<unsigned>(ScriptRunner::number(s[1]));
                                   runner.log(port && port->WaitRaiseRequest(ms) ? "raised" : "not raised");
                                   return true;
                                 }});
  runner.add_step("log", {2, 2, [&runner](platform::ui::Dialog& d, const ScriptRunner::Words& s) {
                            const int id = ScriptRunner::number(s[1]);
                            runner.log("control " + s[1] + " visible=" + std::to_string(d.visible(id)) +
                                       " enabled=" + std::to_string(d.enabled(id)) + " check=" +
                                       std::to_string(d.check(id)) + " sel=" + std::to_string(d.cur_sel(id)) +
                                       " text=" + d.text(id));
                            return true;
                          }});
}
