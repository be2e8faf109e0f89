/*
 * Reads a script into the headless UI's queues and later plays it. Load queues box answers as it
 * meets them and hands over the dialog blocks once the whole script has been read. The UI then
 * calls Run for each modal dialog with that block's steps. Finish belongs after the run, when the
 * boxes shown are known.
 */
#include "app/ui_script.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/files.h"

namespace {

// Splits off up to max - 1 words and keeps the rest of the line as the last one, without its
// leading blanks. With max 3, "text 5 a  b" gives "text", "5" and "a  b".
std::vector<std::string> Words(const std::string& line, size_t max) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (words.size() + 1 < max && in >> w) words.push_back(w);
  std::string rest;
  std::getline(in, rest);
  size_t start = rest.find_first_not_of(' ');
  if (start != std::string::npos) words.push_back(rest.substr(start));
  return words;
}

// Text that is not a number gives 0, which as a dialog template means any.
int Number(const std::string& s) { return std::atoi(s.c_str()); }

}  // namespace

UiScript::UiScript(platform::ui::HeadlessUi& ui, std::string logPath, RaiseWait raiseWait)
    : ui_(ui), logPath_(std::move(logPath)), raiseWait_(std::move(raiseWait)) {
  // The hook holds this object's address, so the object must outlive the UI's use of it.
  ui_.set_failure_hook([this](const std::string& what) { Log("failure " + what); });
}

void UiScript::Log(const std::string& line) {
  if (logPath_.empty()) return;
  // Opening and closing for each line keeps what was logged so far even if the run breaks off.
  if (FILE* f = std::fopen(logPath_.c_str(), "ab")) {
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
    int template_id;
    std::vector<std::vector<std::string>> steps;
  };
  std::vector<Block> blocks;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Scripts with CRLF line ends would otherwise carry the '\r' into the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A text step keeps the rest of its line, blanks included, as the text.
    std::string head;
    std::istringstream(line) >> head;
    std::vector<std::string> w = Words(line, head == "text" ? 3 : 64);
    if (w.empty() || w[0][0] == '#') continue;
    if (w[0] == "box" && w.size() == 2) {
      ui_.answer_box(Number(w[1]));
    } else if (w[0] == "dialog" && w.size() == 2) {
      blocks.push_back({Number(w[1]), {}});
    } else if (!blocks.empty() && (w[0] == "text" || w[0] == "select" || w[0] == "click" || w[0] == "spin" ||
                                   w[0] == "log" || w[0] == "wait-raise" || w[0] == "end")) {
      // A text step without text empties the edit; Run expects three words.
      if (w[0] == "text" && w.size() == 2) w.push_back("");
      blocks.back().steps.push_back(w);
    } else {
      Log("failure script line not understood: " + line);
      return false;
    }
  }
  for (Block& b : blocks) {
    // Each callback owns a copy of its steps because blocks is gone when the dialog opens.
    ui_.drive_modal(b.template_id, [this, steps = b.steps](platform::ui::Dialog& d) { Run(d, steps); });
  }
  return true;
}

void UiScript::Run(platform::ui::Dialog& d, const std::vector<std::vector<std::string>>& steps) {
  Log("dialog " + std::to_string(d.template_id()) + " " + d.caption());
  for (const auto& s : steps) {
    // The second word is a control id for most steps, but the milliseconds for wait-raise and the
    // result for end.
    const int id = s.size() > 1 ? Number(s[1]) : 0;
    bool ok = true;
    if (s[0] == "text" && s.size() == 3) {
      ok = d.input_text(id, s[2]);
    } else if (s[0] == "select" && s.size() == 3) {
      ok = d.input_select(id, Number(s[2]));
    } else if (s[0] == "click") {
      ok = d.input_click(id);
    } else if (s[0] == "spin" && s.size() == 3) {
      d.input_spin(id, Number(s[2]));  // a spin handled by its buddy answers false
    } else if (s[0] == "log") {
      Log("control " + s[1] + " visible=" + std::to_string(d.visible(id)) + " enabled=" +
          std::to_string(d.enabled(id)) + " check=" + std::to_string(d.check(id)) + " sel=" +
          std::to_string(d.cur_sel(id)) + " text=" + d.text(id));
    } else if (s[0] == "wait-raise") {
      Log(raiseWait_ && raiseWait_(d, static_cast<unsigned>(id)) ? "raised" : "not raised");
    } else if (s[0] == "end") {
      d.end_dialog(id);
    }
    if (!ok) Log("refused " + s[0] + " " + (s.size() > 1 ? s[1] : ""));
    // A step such as a click may close the dialog; the steps left over are then dropped.
    if (d.ended()) return;
  }
  if (!d.ended()) {
    Log("failure the script left dialog " + std::to_string(d.template_id()) + " open");
    // Cancels a dialog still open after its last step, so the modal call can return.
    d.end_dialog(platform::ui::IDCANCEL_BUTTON);
  }
}

void UiScript::Finish() {
  for (const auto& box : ui_.boxes()) Log("box " + box.caption + "|" + box.text);
}
