/*
 * Replays a text script against the headless back end and logs what happens. load reads the whole
 * script, queues box answers as it meets them, and queues one modal driver per dialog block once
 * all lines are understood. When such a dialog opens, its driver calls run, which looks each step
 * up in steps_ and executes it. Custom steps must therefore be added before load, which rejects
 * unknown names. Failures of the back end reach the same log through a hook.
 */
#include "platform/ui/script_runner.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/files.h"

namespace platform::ui {

namespace {

// The line's words, at most `max`: the last one keeps the rest of the line.
ScriptRunner::Words Split(const std::string& line, size_t max) {
  // With max 3, "text 5 a  b" gives "text", "5" and "a  b", the inner blanks kept.
  ScriptRunner::Words words;
  std::istringstream in(line);
  std::string w;
  while (words.size() + 1 < max && in >> w) words.push_back(w);
  std::string rest;
  std::getline(in, rest);
  // Drops only the blanks before the rest; a rest made of nothing but blanks adds no word.
  const size_t start = rest.find_first_not_of(' ');
  if (start != std::string::npos) words.push_back(rest.substr(start));
  return words;
}

}  // namespace

// A word that does not start with a number gives 0 rather than an error.
int ScriptRunner::number(const std::string& word) { return std::atoi(word.c_str()); }

std::string ScriptRunner::one_line(std::string text) {
  // Moving on by 2 steps past the inserted backslash and n.
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
  return text;
}

ScriptRunner::ScriptRunner(HeadlessUi& ui, std::string log_path) : ui_(ui), log_path_(std::move(log_path)) {
  // The hook holds this, as do the drivers queued by load, so the runner must stay alive and in
  // place while the back end can call them.
  ui_.set_failure_hook([this](const std::string& what) { log("failure " + what); });
  // The word counts include the step's name. A text step with only two words clears the control.
  steps_["text"] = {2, 3, [](Dialog& d, const Words& s) { return d.input_text(number(s[1]), s.size() > 2 ? s[2] : ""); }};
  steps_["select"] = {3, 3, [](Dialog& d, const Words& s) { return d.input_select(number(s[1]), number(s[2])); }};
  steps_["click"] = {2, 2, [](Dialog& d, const Words& s) { return d.input_click(number(s[1])); }};
  steps_["spin"] = {3, 3, [](Dialog& d, const Words& s) {
                      d.input_spin(number(s[1]), number(s[2]));  // a spin handled by its buddy answers false
                      return true;
                    }};
  steps_["log"] = {2, 2, [this](Dialog& d, const Words& s) {
                     if (s[1] == "all") {
                       for (int control : d.control_ids()) log_control(d, control);
                     } else {
                       log_control(d, number(s[1]));
                     }
                     return true;
                   }};
  steps_["end"] = {2, 2, [](Dialog& d, const Words& s) {
                     d.end_dialog(number(s[1]));
                     return true;
                   }};
}

// A step with an existing name replaces the built-in one.
void ScriptRunner::add_step(const std::string& name, Step step) { steps_[name] = std::move(step); }

void ScriptRunner::log(const std::string& line) const {
  if (log_path_.empty()) return;
  // Opened and closed for each line, so earlier lines are kept if the process dies later. An empty
  // path turns logging off.
  if (FILE* f = std::fopen(log_path_.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

void ScriptRunner::log_boxes() const {
  for (const auto& box : ui_.boxes()) log("box " + box.caption + "|" + box.text);
}

void ScriptRunner::log_control(Dialog& d, int id) const {
  const ControlState* c = d.control(id);
  if (!c) {
    log("control " + std::to_string(id) + " missing");
    return;
  }
  std::string line = "control " + std::to_string(id) + " visible=" + std::to_string(c->visible) +
                     " enabled=" + std::to_string(c->enabled) + " sel=" + std::to_string(c->cur_sel) +
                     " text=" + one_line(c->text);
  if (!c->items.empty()) {
    line += " items=";
    for (size_t i = 0; i < c->items.size(); ++i) line += (i ? "|" : "") + c->items[i];
  }
  log(line);
}

bool ScriptRunner::load(const std::string& script_path) {
  std::string text;
  if (!platform::read_whole_file(script_path, &text)) {
    log("failure cannot read the script " + script_path);
    return false;
  }
  struct Block {
    int template_id;
    std::vector<Words> steps;
  };
  std::vector<Block> blocks;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Scripts with Windows line ends would otherwise carry the carriage return into the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string head;
    std::istringstream(line) >> head;
    // A text step keeps the rest of its line, blanks included, as the text.
    const Words w = Split(line, head == "text" ? 3 : 64);
    // Split adds no empty words, so the first character exists whenever there is a first word.
    if (w.empty() || w[0][0] == '#') continue;
    const auto step = steps_.find(w[0]);
    if (w[0] == "box" && w.size() == 2) {
      // Box answers have their own queue, so a box line is not tied to the dialog block it stands
      // in.
      ui_.answer_box(number(w[1]));
    } else if (w[0] == "dialog" && w.size() == 2) {
      blocks.push_back({number(w[1]), {}});
    } else if (!blocks.empty() && step != steps_.end() && w.size() >= step->second.min_words &&
               w.size() <= step->second.max_words) {
      blocks.back().steps.push_back(w);
    } else {
      log("failure script line not understood: " + line);
      return false;
    }
  }
  // Each driver gets its own copy of the steps, because blocks is gone when the dialog opens.
  for (Block& b : blocks) ui_.drive_modal(b.template_id, [this, steps = b.steps](Dialog& d) { run(d, steps); });
  return true;
}

void ScriptRunner::run(Dialog& d, const std::vector<Words>& steps) {
  log("dialog " + std::to_string(d.template_id()) + " " + d.caption());
  for (const Words& s : steps) {
    // The lookup finds its entry because load accepted only known names. A refused step is logged
    // and the script goes on.
    if (!steps_.at(s[0]).run(d, s)) log("refused " + s[0] + " " + (s.size() > 1 ? s[1] : ""));
    // A step may close the dialog; the remaining ones are then dropped.
    if (d.ended()) return;
  }
  if (!d.ended()) {
    log("failure the script left dialog " + std::to_string(d.template_id()) + " open");
    // Ended here so that HeadlessUi::run_modal finds the dialog closed and does not report it a
    // second time.
    d.end_dialog(IDCANCEL_BUTTON);
  }
}

}  // namespace platform::ui
