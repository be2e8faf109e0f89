// Drives a headless run of a program from a script file, for tests and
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
//   log <id>|all            logs one control's state, or every control's
//   end <result>            ends the dialog with the result
//
// A program adds steps of its own (or words a built-in one differently) with
// add_step. Log lines: "dialog <template> <caption>", "control <id>
// visible=<0|1> enabled=<0|1> sel=<n> text=<text>" (a list adds
// "items=<a>|<b>|...", line ends are written as "\n"), "refused <step> <id>" for
// a step the dialog refused, "failure <text>" for a dialog or box without an
// answer or a script line not understood, and whatever the program's steps log.
#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/headless_ui.h"

namespace platform::ui {

class ScriptRunner {
 public:
  using Words = std::vector<std::string>;
  // A step: how many words its line has (the step's name included), and what
  // it does to the running dialog; false when the dialog refused it.
  struct Step {
    size_t min_words = 1;
    size_t max_words = 1;
    std::function<bool(Dialog&, const Words&)> run;
  };

  ScriptRunner(HeadlessUi& ui, std::string log_path);
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Adds a step, or replaces the built-in one of that name. Before load.
  void add_step(const std::string& name, Step step);
  // Loads the script into the back end's answer queues. False when the file
  // cannot be read or a line is not understood (the log names it).
  bool load(const std::string& script_path);

  void log(const std::string& line) const;
  // Logs "box <caption>|<text>" for each message box shown so far.
  void log_boxes() const;
  // The "control ..." line of one control ("control <id> missing" when absent).
  void log_control(Dialog& dialog, int id) const;

  // The number a word spells (0 when it spells none).
  static int number(const std::string& word);
  // The text on one line, line ends written as "\n".
  static std::string one_line(std::string text);

 private:
  void run(Dialog& dialog, const std::vector<Words>& steps);

  HeadlessUi& ui_;
  std::string log_path_;
  std::map<std::string, Step> steps_;
};

}  // namespace platform::ui
