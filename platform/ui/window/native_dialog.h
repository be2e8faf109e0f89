// What the windowed back end keeps per dialog: its window, its widgets by
// control id, its timers, and the tree items by handle. Private to the back end.
#pragma once
#include <wx/wx.h>
#include <wx/treectrl.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/window_ui.h"

namespace platform::ui {

struct NativeDialog {
  Dialog* dialog = nullptr;
  WindowUi::Impl* impl = nullptr;  // the back end that made the widgets
  wxWindow* window = nullptr;  // wxDialog, or the notebook panel of a page
  bool top_level = false;
  wxWindow* units_window = nullptr;  // converts dialog units (the top-level dialog)
  class wxNotebook* notebook = nullptr;  // sheets
  std::vector<const Dialog*> panel_pages;  // sheets: the page each notebook panel holds
  std::map<int, wxWindow*> widgets;
  std::map<int, std::map<long, wxTreeItemId>> tree_ids;
  std::map<int, std::unique_ptr<wxTimer>> timers;
  // What a list view or tree view last showed; rebuilt only when this changes.
  std::map<int, std::string> shown_content;
  // The image number each push button last showed (absent: none).
  std::map<int, int> shown_images;
  // The text each wrapping static last showed (its label holds the wrapped form).
  std::map<int, std::string> shown_texts;
  // A sheet whose notebook grew for its tabs: controls placed at or below
  // `shift_from` (template units) sit `shift` pixels lower.
  int shift_from = 1 << 30;
  int shift = 0;
  bool making = false;  // while make_widgets fills the widgets the first time
  int updating = 0;  // >0 while the back end writes to widgets: their events are not input
};

struct WindowUi::Impl {
  bool started_toolkit = false;
  bool ok = false;
  std::map<Dialog*, std::unique_ptr<NativeDialog>> dialogs;

  NativeDialog* find(Dialog* d) {
    auto it = dialogs.find(d);
    return it == dialogs.end() ? nullptr : it->second.get();
  }
};

// A template's places and sizes in pixels: dialog units through the dialog's
// font, or as they are for a template in pixels.
inline wxPoint to_px(const NativeDialog& n, const wxPoint& p) {
  wxPoint out = n.dialog->layout().pixel_units ? p : n.units_window->ConvertDialogToPixels(p);
  if (p.y >= n.shift_from) out.y += n.shift;
  return out;
}
inline wxSize to_px(const NativeDialog& n, const wxSize& s) {
  return n.dialog->layout().pixel_units ? s : n.units_window->ConvertDialogToPixels(s);
}

// Text: the program's 8-bit text is Windows-1252; the toolkit's is Unicode.
wxString to_wx(const std::string& text);
std::string from_wx(const wxString& text);

// A toolkit key code as the virtual key the handlers read, and back.
int virtual_key(int wx_key);
int toolkit_key(int vkey);

// Makes the widgets of a realised dialog and binds their events (widgets.cpp).
void make_widgets(WindowUi::Impl& impl, NativeDialog& n);
// Writes the Dialog's state of control `id` (0: the dialog) into the widgets.
void sync_widget(NativeDialog& n, int id);

// Makes a sheet's notebook hold one panel per page of the sheet, in its order.
void align_panels(NativeDialog& n, PropertySheet& sheet);

// `text` broken into lines no wider than `width` pixels in `font`: at spaces,
// and inside a word wider than a line (text_wrap.cpp).
wxString wrap_text(const wxString& text, const wxFont& font, int width);

// The windows of programs this process started, kept above `owner` (a shown
// top-level window) while it waits for them: keep_above() marks those shown by
// now (started_windows.cpp).
class StartedWindows {
 public:
  explicit StartedWindows(wxWindow* owner);
  ~StartedWindows();
  StartedWindows(const StartedWindows&) = delete;
  StartedWindows& operator=(const StartedWindows&) = delete;
  void keep_above();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Pictures (pictures.cpp): an image as a toolkit bitmap (with its mask colour),
// the picture control's widget, a tree's image list from image numbers, and a
// push button's picture.
wxBitmap to_bitmap(const RgbImage& image);
wxWindow* make_picture(wxWindow* parent, Dialog& d, int id, const wxPoint& p, const wxSize& s);
void set_tree_images(wxTreeCtrl* tree, const TemplateSet& templates, const std::vector<int>& numbers);
// Puts the picture on the button, greyed while the button is disabled.
void show_button_image(wxButton* button, const RgbImage& image);

// The folder choice for a start in Windows form (folder_browser.cpp): opens at
// that folder and answers the chosen one in Windows form.
std::optional<std::string> browse_windows_folder(wxWindow* parent, const wxString& title, const std::string& start);

// The installed font family nearest to `face` (fonts.cpp); `face` itself when
// the machine's font configuration cannot be asked.
wxString nearest_font_family(const std::string& face);

}  // namespace platform::ui
