#include "app/ui_script.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "dialogs/serimate_dlg.h"
#include "platform/files.h"

namespace nsSerimate {

namespace {

std::vector<std::string> Words(const std::string& line, size_t max) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (words.size() + 1 < max && in >> w) words.push_back(w);
  std::string rest;
  std::getline(in, rest);
  const size_t start = rest.find_first_not_of(' ');
  if (start != std::string::npos) words.push_back(rest.substr(start));
  return words;
}

int Number(const std::string& s) { return std::atoi(s.c_str()); }

std::string OneLine(std::string text) {
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
  return text;
}

}  // namespace

void ScriptedUi::wake(platform::ui::Dialog&) {
  {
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
  if (onBox) onBox("box " + caption + "|" + OneLine(text));
  return HeadlessUi::message_box(owner, text, caption, style);
}

UiScript::UiScript(ScriptedUi& ui, std::string logPath) : m_Ui(ui), m_LogPath(std::move(logPath)) {
  m_Ui.set_failure_hook([this](const std::string& what) { Log("failure " + what); });
  m_Ui.onBox = [this](const std::string& line) { Log(line); };
}

void UiScript::Log(const std::string& line) {
  if (m_LogPath.empty()) return;
  if (FILE* f = std::fopen(m_LogPath.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

bool UiScript::Load(const std::string& scriptPath) {
  std::string text;
  if (!platform::read_whole_file(scriptPath, &text)) {
    Log("failure cannot read the script " + scriptPath);
    return false;
  }
  struct Block {
    int templateId;
    std::vector<std::vector<std::string>> steps;
  };
  std::vector<Block> blocks;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string head;
    std::istringstream(line) >> head;
    // A text step keeps the rest of its line, blanks included, as the text.
    std::vector<std::string> w = Words(line, head == "text" ? 3 : 64);
    if (w.empty() || w[0][0] == '#') continue;
    const bool step = (w[0] == "text" && w.size() >= 2) || (w[0] == "select" && w.size() == 3) ||
                      (w[0] == "click" && w.size() == 2) || (w[0] == "wait" && w.size() == 3) ||
                      (w[0] == "log" && w.size() == 2) || (w[0] == "end" && w.size() == 2);
    if (w[0] == "box" && w.size() == 2) {
      m_Ui.answer_box(Number(w[1]));
    } else if (w[0] == "dialog" && w.size() == 2) {
      blocks.push_back({Number(w[1]), {}});
    } else if (!blocks.empty() && step) {
      if (w[0] == "text" && w.size() == 2) w.push_back("");
      blocks.back().steps.push_back(w);
    } else {
      Log("failure script line not understood: " + line);
      return false;
    }
  }
  for (Block& b : blocks)
    m_Ui.drive_modal(b.templateId, [this, steps = b.steps](platform::ui::Dialog& d) { Run(d, steps); });
  return true;
}

void UiScript::LogControl(platform::ui::Dialog& d, int id) {
  const platform::ui::ControlState* c = d.control(id);
  if (!c) {
    Log("control " + std::to_string(id) + " missing");
    return;
  }
  std::string line = "control " + std::to_string(id) + " visible=" + std::to_string(c->visible) +
                     " enabled=" + std::to_string(c->enabled) + " sel=" + std::to_string(c->cur_sel) +
                     " text=" + OneLine(c->text);
  if (!c->items.empty()) {
    line += " items=";
    for (size_t i = 0; i < c->items.size(); ++i) line += (i ? "|" : "") + c->items[i];
  }
  Log(line);
}

bool UiScript::Wait(platform::ui::Dialog& d, const std::string& command, unsigned ms) {
  auto* main = dynamic_cast<CSerimateDlg*>(&d);
  if (!main) return false;
  const int wanted = ++m_Waited[command];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    m_Ui.pump(d);
    if (main->Applied(command) >= wanted) return true;
    if (d.ended()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    m_Ui.WaitPosted(static_cast<unsigned>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
  }
}

void UiScript::Run(platform::ui::Dialog& d, const std::vector<std::vector<std::string>>& steps) {
  Log("dialog " + std::to_string(d.template_id()) + " " + d.caption());
  for (const auto& s : steps) {
    const int id = s.size() > 1 ? Number(s[1]) : 0;
    bool ok = true;
    if (s[0] == "text") {
      ok = d.input_text(id, s[2]);
    } else if (s[0] == "select") {
      ok = d.input_select(id, Number(s[2]));
    } else if (s[0] == "click") {
      ok = d.input_click(id);
    } else if (s[0] == "wait") {
      if (Wait(d, s[1], static_cast<unsigned>(Number(s[2])))) {
        Log("waited " + s[1]);
      } else {
        Log("failure no " + s[1] + " within " + s[2] + " ms");
      }
    } else if (s[0] == "log") {
      if (s[1] == "all") {
        for (int control : d.control_ids()) LogControl(d, control);
      } else {
        LogControl(d, id);
      }
    } else if (s[0] == "end") {
      d.end_dialog(id);
    }
    if (!ok) Log("refused " + s[0] + " " + s[1]);
    if (d.ended()) return;
  }
  if (!d.ended()) {
    Log("failure the script left dialog " + std::to_string(d.template_id()) + " open");
    d.end_dialog(platform::ui::IDCANCEL_BUTTON);
  }
}

}  // namespace nsSerimate
