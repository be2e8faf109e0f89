// The headless back end: no window at all. Dialog state lives in the Dialog
// objects; tests drive them with the input_* calls. Modal dialogs, message boxes,
// popup menus and folder choices take their answers from scripts, first in first
// out, and every one is recorded. A modal dialog or box without a scripted answer
// is a failure: it is recorded, reported to the failure hook (tests install one
// that fails the test) and answered as cancelled.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/ui.h"

namespace platform::ui {

class HeadlessUi : public Ui {
 public:
  explicit HeadlessUi(const TemplateSet& templates) : Ui(templates) {}
  ~HeadlessUi() override;

  bool headless() const override { return true; }

  struct Box {
    std::string caption;
    std::string text;
    UINT style = 0;
    int answer = 0;
  };
  struct MenuCall {
    Menu menu;
    int answer = 0;
    int x = 0;  // where it was asked to open, screen pixels
    int y = 0;
  };
  struct FolderCall {
    std::string title;
    std::string start;
    std::optional<std::string> answer;
  };

  // Scripts. A modal driver gets the running dialog and must end it (press a
  // button, call end_dialog); `template_id` 0 accepts any dialog.
  void answer_box(int answer);
  void answer_menu(int command);
  void answer_folder(std::optional<std::string> folder);
  void drive_modal(int template_id, std::function<void(Dialog&)> driver);

  const std::vector<Box>& boxes() const { return boxes_; }
  const std::vector<MenuCall>& menus() const { return menus_; }
  const std::vector<FolderCall>& folders() const { return folders_; }
  const std::vector<std::string>& failures() const { return failures_; }
  // Called with each failure's text as it happens.
  void set_failure_hook(std::function<void(const std::string&)> hook) { failure_hook_ = std::move(hook); }
  // Answers left over in the scripts (a test usually expects none).
  size_t unused_answers() const;

  // Delivers messages posted to `dialog` (from any thread) on the calling thread.
  int pump(Dialog& dialog) { return dialog.deliver_posted(); }

  bool realize(Dialog&) override { return true; }
  void destroy(Dialog&) override {}
  int run_modal(Dialog& dialog) override;
  void end_modal(Dialog&, int) override {}
  void update(Dialog&, int) override {}
  int message_box(Dialog* owner, const std::string& text, const std::string& caption, UINT style) override;
  int track_popup_menu(Dialog* owner, const Menu& menu, int x, int y) override;
  std::optional<std::string> browse_for_folder(Dialog* owner, const std::string& title,
                                               const std::string& start) override;
  // The screen the programs see (1024 x 768 unless set).
  std::pair<int, int> screen_size() const override { return screen_; }
  void set_screen_size(int width, int height) { screen_ = {width, height}; }
  // The wait cursor: how often it was shown, and whether it shows now.
  void begin_wait_cursor() override {
    if (wait_depth_++ == 0) ++wait_shows_;
  }
  void end_wait_cursor() override {
    if (wait_depth_ > 0) --wait_depth_;
  }
  int wait_cursor_shows() const { return wait_shows_; }
  bool wait_cursor_shown() const { return wait_depth_ > 0; }

  void set_timer(Dialog&, int, unsigned) override {}
  void kill_timer(Dialog&, int) override {}
  void wake(Dialog&) override {}

 private:
  void fail(const std::string& what);

  struct Driver {
    int template_id;
    std::function<void(Dialog&)> run;
  };
  std::deque<int> box_answers_;
  std::deque<int> menu_answers_;
  std::deque<std::optional<std::string>> folder_answers_;
  std::deque<Driver> drivers_;
  std::vector<Box> boxes_;
  std::vector<MenuCall> menus_;
  std::vector<FolderCall> folders_;
  std::vector<std::string> failures_;
  std::function<void(const std::string&)> failure_hook_;
  std::pair<int, int> screen_{1024, 768};
  int wait_depth_ = 0;
  int wait_shows_ = 0;
};

}  // namespace platform::ui
