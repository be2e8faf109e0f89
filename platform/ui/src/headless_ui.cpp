// The headless back end: scripted answers and the record of every box.
#include "platform/ui/headless_ui.h"

#include "platform/notifier.h"

namespace platform::ui {

// Answers boxes, menus, folder choices and modal dialogs from queues filled beforehand. Each sort
// of question has its own queue, used front first, so order matters within a queue but not between
// them. A question without an answer is reported through fail and still returns a value, so the
// calling code runs on. Whatever unused_answers counts afterwards was scripted but never asked
// for.
HeadlessUi::~HeadlessUi() = default;

void HeadlessUi::answer_box(int answer) { box_answers_.push_back(answer); }
void HeadlessUi::answer_menu(int command) { menu_answers_.push_back(command); }
void HeadlessUi::answer_folder(std::optional<std::string> folder) { folder_answers_.push_back(std::move(folder)); }
void HeadlessUi::drive_modal(int template_id, std::function<void(Dialog&)> driver) {
  drivers_.push_back({template_id, std::move(driver)});
}

size_t HeadlessUi::unused_answers() const {
  return box_answers_.size() + menu_answers_.size() + folder_answers_.size() + drivers_.size();
}

void HeadlessUi::fail(const std::string& what) {
  failures_.push_back(what);
  if (failure_hook_) failure_hook_(what);
}

// Cancels and records a failure unless a driver is queued, fits the dialog and ends it. A driver
// with template id 0 fits any dialog.
int HeadlessUi::run_modal(Dialog& dialog) {
  if (drivers_.empty()) {
    fail("unanswered modal dialog " + std::to_string(dialog.template_id()) + " \"" + dialog.caption() + "\"");
    return IDCANCEL;
  }
  // Taken off the queue before it runs, so a modal dialog opened from inside this driver gets the
  // next one.
  Driver d = std::move(drivers_.front());
  drivers_.pop_front();
  if (d.template_id != 0 && d.template_id != dialog.template_id()) {
    fail("modal dialog " + std::to_string(dialog.template_id()) + " where the script expected " +
         std::to_string(d.template_id));
    return IDCANCEL;
  }
  d.run(dialog);
  if (!dialog.ended()) {
    fail("modal dialog " + std::to_string(dialog.template_id()) + " left open by its script");
    return IDCANCEL;
  }
  return dialog.result();
}

int HeadlessUi::message_box(Dialog*, const std::string& text, const std::string& caption, UINT style) {
  Box b{caption, text, style, IDCANCEL};
  if (box_answers_.empty()) {
    fail("unanswered message box \"" + caption + "\": " + text);
    // Cancel where the box has it; otherwise its last button (No for Yes/No).
    UINT buttons = style & 0xF;
    b.answer = buttons == MB_YESNO ? IDNO : buttons == MB_OK ? IDOK : IDCANCEL;
  } else {
    b.answer = box_answers_.front();
    box_answers_.pop_front();
  }
  boxes_.push_back(b);
  return b.answer;
}

int HeadlessUi::track_popup_menu(Dialog*, const Menu& menu, int x, int y) {
  // The answer stays 0, no command, when nothing is queued.
  MenuCall m{menu, 0, x, y};
  if (menu_answers_.empty())
    fail("unanswered popup menu");
  else {
    m.answer = menu_answers_.front();
    menu_answers_.pop_front();
  }
  menus_.push_back(m);
  return m.answer;
}

std::optional<std::string> HeadlessUi::browse_for_folder(Dialog*, const std::string& title,
                                                         const std::string& start) {
  FolderCall f{title, start, std::nullopt};
  if (folder_answers_.empty())
    fail("unanswered folder choice \"" + title + "\"");
  else {
    // A scripted nullopt returns the same value as a missing answer but records no failure.
    f.answer = folder_answers_.front();
    folder_answers_.pop_front();
  }
  folders_.push_back(f);
  return f.answer;
}

}  // namespace platform::ui
