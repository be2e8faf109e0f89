// The windowed back end: each dialog a real top-level window, each control a
// real widget placed from its template's dialog units. The Dialog keeps the
// state; this back end mirrors it into the widgets and turns widget events into
// the Dialog's input_* calls. Nothing of the toolkit appears in this header.
//
// One WindowUi per process, made and used on the main thread. It starts the
// toolkit when nobody has, and ends it when it goes.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ui.h"

namespace platform::ui {

class WindowUi : public Ui {
 public:
  // Throws nothing; check ok() (false when no display can be opened).
  explicit WindowUi(const TemplateSet& templates);
  ~WindowUi() override;
  bool ok() const;

  bool headless() const override { return false; }
  bool realize(Dialog& dialog) override;
  void destroy(Dialog& dialog) override;
  int run_modal(Dialog& dialog) override;
  void end_modal(Dialog& dialog, int result) override;
  void update(Dialog& dialog, int id) override;
  int message_box(Dialog* owner, const std::string& text, const std::string& caption, UINT style) override;
  int track_popup_menu(Dialog* owner, const Menu& menu, int x, int y) override;
  std::optional<std::string> browse_for_folder(Dialog* owner, const std::string& title,
                                               const std::string& start) override;
  void bring_to_front(Dialog& dialog) override;
  std::optional<Rect> item_rect(Dialog& dialog, int id, long item) override;
  std::pair<int, int> screen_size() const override;
  void begin_wait_cursor() override;
  void end_wait_cursor() override;
  void wait_disabled(Dialog& owner, const std::function<bool()>& done) override;
  void set_timer(Dialog& dialog, int id, unsigned ms) override;
  void kill_timer(Dialog& dialog, int id) override;
  void wake(Dialog& dialog) override;

  // For tests and tools: show a created dialog without a modal loop, let the
  // toolkit run pending work, read back geometry, and capture the window.
  void show(Dialog& dialog);
  // Runs pending events until `done` answers true or `ms` passed; answers done().
  template <class F>
  bool run_until(F done, unsigned ms) {
    return run_until_impl([&] { return static_cast<bool>(done()); }, ms);
  }
  // A control's rectangle in pixels, relative to its dialog's (or page's) client area.
  std::optional<Rect> pixel_rect(Dialog& dialog, int id);
  // A rectangle in dialog units converted with the dialog's font.
  Rect to_pixels(Dialog& dialog, const Rect& units);
  // The control's centre in screen coordinates (for injected mouse input).
  std::optional<std::pair<int, int>> screen_centre(Dialog& dialog, int id);
  // Moves the pointer there and clicks the left button as a user would.
  bool click_at(int x, int y);
  // The same with the right button.
  bool right_click_at(int x, int y);
  // Presses and releases a key (a virtual key: 0x1B Esc, 0x26 Up, 0x28 Down ...)
  // where the keyboard focus is, through the X server as a user's key.
  bool press_key(int vkey);
  // What the widget of control `id` shows, read back from the toolkit: its
  // text (for lists the selected entry, for a tree the selected item's text),
  // and whether it is enabled and shown. Nothing for an unknown control.
  struct Shown {
    std::string text;
    bool enabled = false;
    bool visible = false;
    int check = 0;
  };
  std::optional<Shown> shown(Dialog& dialog, int id);
  // What the caption of control `id` needs on screen, in its font and after the
  // wrapping the control does, beside the room the control gives it (pixels).
  // Nothing for a control without a caption of its own (edits, lists, pictures,
  // a button that shows its picture alone) or an unknown one.
  struct TextFit {
    int need_width = 0;
    int need_height = 0;
    int room_width = 0;
    int room_height = 0;
    bool fits() const { return need_width <= room_width && need_height <= room_height; }
  };
  std::optional<TextFit> text_fit(Dialog& dialog, int id);
  // The dialog's window on the screen, frame included (pixels); nothing for a page.
  std::optional<Rect> window_rect(Dialog& dialog);
  // The dialog's client area as the X server shows it now, and the same saved as
  // a PNG file.
  std::optional<RgbImage> capture(Dialog& dialog);
  bool save_png(Dialog& dialog, const std::string& path);

  struct Impl;

 private:
  bool run_until_impl(const std::function<bool()>& done, unsigned ms);
  std::unique_ptr<Impl> impl_;
};

// Saves an image as a PNG file.
bool save_png(const RgbImage& image, const std::string& path);
// The pixels of an area of an X window (0: the screen's root window), read over a
// connection of its own to the display the environment names; nothing when the
// display, the window or the area cannot be read or the visual has no colour masks.
std::optional<RgbImage> capture_x_area(unsigned long window, int x, int y, int width, int height);

// What a program runs on: windowed when a display is there, headless when
// asked (`ORVANTA_UI=headless` or `prefer_headless`) or when none is.
std::unique_ptr<Ui> open_ui(const TemplateSet& templates, bool prefer_headless = false);

}  // namespace platform::ui
