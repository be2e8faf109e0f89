// The back end a dialog runs on. Program code never calls it directly: it makes
// a Dialog or PropertySheet on a Ui and uses their calls. Two back ends exist:
// HeadlessUi (state in memory, answers from a script) and the windowed one in the
// separate platform_ui_window library. All calls come from the dialog thread,
// except wake(), which any thread may call.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/dialog_template.h"
#include "platform/ui/menu.h"
#include "platform/notifier.h"  // MB_* styles and ID* answers
#include "platform/wintypes.h"

namespace platform::ui {

class Dialog;

class Ui {
 public:
  explicit Ui(const TemplateSet& templates) : templates_(templates) {}
  virtual ~Ui() = default;
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  const TemplateSet& templates() const { return templates_; }
  virtual bool headless() const = 0;

  // Makes the window for a created dialog (for a page: inside its sheet).
  virtual bool realize(Dialog& dialog) = 0;
  virtual void destroy(Dialog& dialog) = 0;
  // Runs the dialog modally until end_dialog(); answers its result.
  virtual int run_modal(Dialog& dialog) = 0;
  virtual void end_modal(Dialog& dialog, int result) = 0;
  // The dialog's state of control `id` changed (0: the dialog itself).
  virtual void update(Dialog& dialog, int id) = 0;

  // Message box: text, caption, MB_* style; answers ID*.
  virtual int message_box(Dialog* owner, const std::string& text, const std::string& caption,
                          UINT style) = 0;
  // Popup menu at a screen point; answers the chosen command or 0.
  virtual int track_popup_menu(Dialog* owner, const Menu& menu, int x, int y) = 0;
  // Folder choice; nothing when cancelled.
  virtual std::optional<std::string> browse_for_folder(Dialog* owner, const std::string& title,
                                                       const std::string& start) = 0;

  // The screen rectangle of a tree item or list-view row of control `id`;
  // nothing where there is no screen.
  virtual std::optional<Rect> item_rect(Dialog&, int, long) { return std::nullopt; }

  // Brings a top-level dialog's window to the front (another program asked for
  // it); nothing where there is no screen.
  virtual void bring_to_front(Dialog&) {}

  // The screen's size in pixels (without a screen: the 1024 x 768 the programs
  // are made for).
  virtual std::pair<int, int> screen_size() const { return {1024, 768}; }
  // The wait cursor over every window of the program, shown while a count of
  // begin calls is above the end calls.
  virtual void begin_wait_cursor() {}
  virtual void end_wait_cursor() {}
  // Runs the dialog's window, disabled by the caller, until `done` answers true:
  // it repaints, input made meanwhile is dropped, and the windows of programs
  // this one started stay above it. Only a windowed back end is asked.
  virtual void wait_disabled(Dialog& owner, const std::function<bool()>& done);

  virtual void set_timer(Dialog& dialog, int id, unsigned ms) = 0;
  virtual void kill_timer(Dialog& dialog, int id) = 0;
  // A message was posted to the dialog from any thread: have the dialog thread
  // call dialog.deliver_posted() soon.
  virtual void wake(Dialog& dialog) = 0;

 private:
  const TemplateSet& templates_;
};

}  // namespace platform::ui
