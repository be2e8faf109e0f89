// A dialog made from a template, with its controls addressed by id.
//
// Program code derives from Dialog (or PropertyPage), registers handlers with
// on(kind, id, handler) and reads and writes controls by id. The `input_*` calls
// are what a user does: they change the state the way the control would and then
// call the handlers. The windowed back end calls them from its widget events; tests
// call them on a headless dialog. So a handler runs the same way on both.
//
// Thread contract: everything runs on the dialog thread, except post_message(),
// which any thread may call while the dialog exists.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/ui/control_state.h"
#include "platform/ui/event.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui.h"

namespace platform::ui {

class PropertySheet;

inline constexpr int IDOK_BUTTON = 1;
inline constexpr int IDCANCEL_BUTTON = 2;
// The window menu's Close entry (the system command's number).
inline constexpr int kWindowMenuClose = 0xF060;

class Dialog {
 public:
  // `template_id` names the template in the Ui's TemplateSet; 0 makes an empty
  // dialog whose template the derived class supplies (a property sheet).
  Dialog(Ui& ui, int template_id, Dialog* owner = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  using Handler = std::function<bool(const Event&)>;
  // Registers the handler for (kind, id). A handler returning void counts as
  // "allow"; one taking no arguments is called without the event, and what it
  // answers counts as with the event.
  template <class F>
  void on(EventKind kind, int id, F f) {
    if constexpr (std::is_invocable_v<F, const Event&>) {
      if constexpr (std::is_same_v<std::invoke_result_t<F, const Event&>, void>)
        handlers_[{kind, id}] = [f](const Event& e) { f(e); return true; };
      else
        handlers_[{kind, id}] = [f](const Event& e) { return static_cast<bool>(f(e)); };
    } else if constexpr (std::is_same_v<std::invoke_result_t<F>, void>) {
      handlers_[{kind, id}] = [f](const Event&) { f(); return true; };
    } else {
      handlers_[{kind, id}] = [f](const Event&) { return static_cast<bool>(f()); };
    }
  }
  // Calls the handler for e; true when there is none (nothing refuses).
  bool dispatch(const Event& e);
  bool has_handler(EventKind kind, int id) const { return handlers_.count({kind, id}) != 0; }

  // Life: create() builds the controls from the template, makes the window and
  // calls on_init_dialog(). do_modal() creates when needed and runs until
  // end_dialog(); it answers the result (-1 when the dialog cannot be made).
  bool create();
  int do_modal();
  void end_dialog(int result);
  void destroy();
  bool created() const { return created_; }
  bool ended() const { return result_.has_value(); }
  int result() const { return result_.value_or(0); }

  virtual bool on_init_dialog() { return true; }
  virtual void on_ok() { end_dialog(IDOK_BUTTON); }
  virtual void on_cancel() { end_dialog(IDCANCEL_BUTTON); }

  // The dialog itself.
  int template_id() const { return template_id_; }
  const DialogTemplate& layout() const { return layout_; }
  std::string caption() const { return layout_.caption; }
  void set_caption(const std::string& text);
  bool window_enabled() const { return window_enabled_; }
  void enable_window(bool enable);
  Dialog* owner() const { return owner_; }
  Ui& ui() const { return ui_; }

  // Controls by id. A call on an id the dialog does not have does nothing and
  // answers the empty value (as the system does for a missing control).
  bool has_control(int id) const { return controls_.count(id) != 0; }
  const ControlState* control(int id) const;
  std::vector<int> control_ids() const;  // in tab order
  std::string text(int id) const;
  void set_text(int id, const std::string& text);
  int check(int id) const;
  void set_check(int id, int state);
  // The index in the radio group [first, last] that is checked, or -1.
  int radio_index(int first, int last) const;
  void check_radio(int first, int last, int id);
  bool enabled(int id) const;
  void enable(int id, bool enable);
  bool visible(int id) const;
  void show(int id, bool show);
  int focus() const { return focus_; }
  void set_focus(int id);
  Rect rect(int id) const;
  void move(int id, const Rect& r);
  void limit_text(int id, int max_chars);
  void set_image(int id, int image);
  // A picture control drawn by the program: the windowed back end asks the
  // painter for the picture whenever the control is painted. Null removes it.
  void set_painter(int id, Painter painter);
  const Painter* painter(int id) const;
  // Drop-down list and list box.
  void reset_content(int id);
  int add_string(int id, const std::string& s);  // at its sorted place when Sorted
  int find_exact(int id, const std::string& s) const;  // ignores letter case; -1
  int select_string(int id, const std::string& prefix);  // first entry starting so
  int count(int id) const;
  std::string item_text(int id, int index) const;
  int cur_sel(int id) const;
  void set_cur_sel(int id, int index);  // -1 clears
  std::vector<int> selected_items(int id) const;  // multi-select list box
  void set_sel(int id, int index, bool selected);
  // Slider and up-down.
  void set_range(int id, int lo, int hi);
  std::pair<int, int> range(int id) const;
  int pos(int id) const;
  void set_pos(int id, int pos);  // clamped to the range
  // List view (report form).
  void insert_column(int id, int col, const std::string& title);
  int insert_row(int id, int row, const std::string& text);
  void set_item_text(int id, int row, int col, const std::string& text);
  std::string row_text(int id, int row, int col) const;
  int row_count(int id) const;
  void delete_row(int id, int row);
  void delete_all_rows(int id);
  void sort_rows(int id, int col);
  // Tree view.
  void set_image_list(int id, std::vector<int> images);
  long insert_item(int id, long parent, const std::string& text, int image,
                   std::uintptr_t value = 0);
  const TreeItem* tree_item(int id, long item) const;
  std::vector<long> children(int id, long parent) const;
  long find_item(int id, const std::string& text) const;  // first in display order
  void sort_children(int id, long parent);
  void expand(int id, long item, bool expand = true);
  long selected_item(int id) const;
  void select_item(int id, long item);  // 0 clears; no events (program's own call)
  void delete_all_items(int id);

  // Boxes and choices, on the dialog's back end with this dialog as owner.
  int message_box(const std::string& text, const std::string& caption, UINT style);
  int track_popup_menu(const Menu& menu, int x, int y);
  // Where a tree item or list-view row is on the screen, in pixels; nothing where
  // there is no screen or the item is not shown.
  std::optional<Rect> item_screen_rect(int id, long item);
  std::optional<std::string> browse_for_folder(const std::string& title, const std::string& start);
  // Runs `child` (for instance a wait on a started program) with this dialog
  // disabled and answers what it answers. In real windows the child runs on a
  // thread of its own while the window goes on repainting; the input it gets
  // meanwhile is dropped, and windows the started programs show stay above it.
  // The child must not touch the dialog or its back end.
  template <class F>
  auto with_window_disabled(F child) {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
      run_disabled([&] { child(); });
    } else {
      std::optional<R> result;
      run_disabled([&] { result.emplace(child()); });
      return std::move(*result);
    }
  }

  // The wait cursor while it lives (a long call on the dialog thread).
  class WaitCursor {
   public:
    explicit WaitCursor(Dialog& d) : ui_(d.ui()) { ui_.begin_wait_cursor(); }
    ~WaitCursor() { ui_.end_wait_cursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

   private:
    Ui& ui_;
  };

  // The window menu: the system's entries (Close) and below them the entries the
  // program adds (id 0: a separator). A program entry gets the system's default
  // handling, which does nothing; Close is the close box.
  void append_window_menu(int id, const std::string& text);
  const Menu& window_menu_entries() const { return window_menu_; }

  // Timers and posted messages.
  void set_timer(int timer_id, unsigned ms);
  void kill_timer(int timer_id);
  const std::map<int, unsigned>& timers() const { return timers_; }
  void post_message(UINT message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);
  int deliver_posted();  // on the dialog thread; answers how many were delivered

  // What a user does (see the top of this file). Each answers false when the
  // control is missing, hidden or disabled, or a handler refused the action.
  bool input_click(int id);
  bool input_double_click(int id, long item = -1);
  // At screen point (x, y); -1, -1 for the menu key.
  bool input_right_click(int id, long item, int x = -1, int y = -1);
  bool input_text(int id, const std::string& text);  // replaces the text
  bool input_char(int id, char ch);                    // types one character
  bool input_key(int id, int vkey);
  bool input_focus(int id);
  bool input_select(int id, int index);  // list, drop-down, list view row
  bool input_select_many(int id, const std::vector<int>& indices);
  bool input_scroll(int id, int pos, int code = SB_ENDSCROLL);
  bool input_spin(int id, int delta);
  bool input_tree_select(int id, long item);
  bool input_label_edit(int id, long item, const std::string& text);
  // The end of an edit whose start was already allowed (a window that edits in place).
  bool input_label_end(int id, long item, const std::string& text);
  void input_timer(int timer_id);
  // A close request (the close box, Esc): the IDCANCEL command, as a dialog gets
  // it: Cancel's click handler, else on_cancel(), also while Cancel is hidden;
  // refused while Cancel is disabled or the dialog is.
  bool input_close();
  // A key the form sees before its controls (a template with key_preview): the
  // KeyDown handler of id 0; false when it refused the key.
  bool input_form_key(int vkey);
  // The window menu asked for (Alt+Space): shown as a popup menu; answers the
  // chosen command or 0.
  int input_window_menu();

  // Back-end hooks: the widget behind a control or the dialog (opaque here).
  void* native() const { return native_; }
  void set_native(void* n) { native_ = n; }
  virtual PropertySheet* as_sheet() { return nullptr; }

 protected:
  // Fills layout() before the controls are made: from the template by number;
  // a dialog without one (a sheet) supplies its own with set_layout().
  virtual bool load_layout();
  void set_layout(DialogTemplate layout) { layout_ = std::move(layout); }
  ControlState* mutable_control(int id);
  void changed(int id);
  virtual bool build_extra() { return true; }
  // Before the window goes: a sheet destroys its pages' windows here.
  virtual void destroy_children() {}

 private:
  std::vector<int> radio_group_of(int id) const;
  void run_disabled(const std::function<void()>& child);

  Ui& ui_;
  int template_id_;
  Dialog* owner_;
  DialogTemplate layout_;
  std::map<int, ControlState> controls_;
  std::map<std::pair<EventKind, int>, Handler> handlers_;
  std::map<int, unsigned> timers_;
  std::map<int, Painter> painters_;
  Menu window_menu_;
  std::optional<int> result_;
  bool created_ = false;
  bool window_enabled_ = true;
  int focus_ = 0;
  void* native_ = nullptr;
  std::mutex posted_mutex_;
  std::deque<Event> posted_;
};

}  // namespace platform::ui
