// The windowed back end: life of the toolkit and of the windows, modal runs,
// boxes, menus, folder choice, timers and the wake-up for posted messages.
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/evtloop.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui/property_sheet.h"
#include "window/native_dialog.h"

namespace platform::ui {

wxString to_wx(const std::string& text) {
  std::string utf8 = cp1252_to_utf8(text);
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

std::string from_wx(const wxString& text) {
  wxScopedCharBuffer utf8 = text.utf8_str();
  return utf8_to_cp1252(std::string_view(utf8.data(), utf8.length()));
}

namespace {

class Timer : public wxTimer {
 public:
  Timer(WindowUi::Impl& impl, Dialog* d, int id) : impl_(impl), dialog_(d), id_(id) {}
  void Notify() override {
    if (impl_.find(dialog_)) dialog_->input_timer(id_);
  }

 private:
  WindowUi::Impl& impl_;
  Dialog* dialog_;
  int id_;
};

// Whether the focus is in a tree's or list's in-place label editor, which takes
// Esc itself.
bool editing_in_place() {
  wxWindow* focus = wxWindow::FindFocus();
  return focus && dynamic_cast<wxTextCtrl*>(focus) && focus->GetParent() &&
         (dynamic_cast<wxTreeCtrl*>(focus->GetParent()) || dynamic_cast<wxListCtrl*>(focus->GetParent()));
}

constexpr int kDialogFontPoints = 8;
constexpr double kSmallestDialogPoints = 6;
// The desktop the dialogs are made for, and what its panel and a window's title
// bar take of its height.
constexpr int kDesktopHeight = 768;
constexpr int kDesktopReserve = 72;

// The widest line of a message box's text, in average characters.
constexpr int kMessageBoxTextChars = 64;

// The toolkit's widgets made as compact as a dialog template's controls: the
// theme's paddings and minimum sizes (a 34-pixel entry, a button's wide frame, a
// 14-pixel check mark) are more than a template's 10 to 14 dialog units give, so
// text and pictures would be cut and the toolkit warns about every such box.
constexpr const char kCompactStyle[] =
    "button { padding: 1px 3px; min-height: 0; min-width: 0; }\n"
    "entry { min-height: 0; padding-top: 0; padding-bottom: 0; }\n"
    "check, radio { min-width: 10px; min-height: 10px; margin: 0 2px 0 0; padding: 0; border-width: 1px; }\n"
    "scale { padding: 0; margin: 0; min-height: 0; }\n"
    "checkbutton, radiobutton { padding: 0; min-height: 0; }\n"
    "combobox button, combobox box { padding-top: 0; padding-bottom: 0; min-height: 0; }\n"
    "notebook tab { padding: 2px 6px; min-height: 0; }\n";

// Loads kCompactStyle for the whole screen. The functions are the toolkit's own,
// looked up in the running process (the toolkit is already loaded by then), so
// the build needs no headers of its.
void apply_compact_style() {
  static bool applied = false;
  if (applied) return;
  applied = true;
  using New = void* (*)();
  using Load = int (*)(void*, const char*, long, void**);
  using Screen = void* (*)();
  using Add = void (*)(void*, void*, unsigned);
  auto css_new = reinterpret_cast<New>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
  auto css_load = reinterpret_cast<Load>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
  auto screen = reinterpret_cast<Screen>(dlsym(RTLD_DEFAULT, "gdk_screen_get_default"));
  auto add = reinterpret_cast<Add>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider_for_screen"));
  if (!css_new || !css_load || !screen || !add) return;
  void* provider = css_new();
  void* on = screen();
  if (!provider || !on || !css_load(provider, kCompactStyle, -1, nullptr)) return;
  constexpr unsigned kApplicationPriority = 600;  // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION
  add(on, provider, kApplicationPriority);
}

wxWindow* window_of(WindowUi::Impl& impl, Dialog* d) {
  for (; d; d = d->owner())
    if (NativeDialog* n = impl.find(d)) return n->window;
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

}  // namespace

WindowUi::WindowUi(const TemplateSet& templates) : Ui(templates), impl_(std::make_unique<Impl>()) {
  if (!wxTheApp) {
    static char name[] = "orvanta";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
      wxApp::SetInstance(nullptr);
      return;
    }
    wxTheApp->CallOnInit();
    impl_->started_toolkit = true;
  }
  wxInitAllImageHandlers();
  apply_compact_style();
  impl_->ok = true;
}

WindowUi::~WindowUi() {
  for (auto& [d, n] : impl_->dialogs)
    if (n->top_level) n->window->Destroy();
  impl_->dialogs.clear();
  if (impl_->started_toolkit) {
    wxTheApp->ProcessPendingEvents();
    wxEntryCleanup();
  }
}

bool WindowUi::ok() const { return impl_->ok; }

bool WindowUi::realize(Dialog& dialog) {
  if (!impl_->ok) return false;
  auto n = std::make_unique<NativeDialog>();
  n->dialog = &dialog;
  PropertyPage* page = dynamic_cast<PropertyPage*>(&dialog);
  if (page && page->sheet()) {
    NativeDialog* sheet = impl_->find(page->sheet());
    int index = page->sheet()->page_index(*page);
    if (!sheet || !sheet->notebook || index < 0) return false;
    align_panels(*sheet, *page->sheet());
    n->window = sheet->notebook->GetPage(static_cast<size_t>(index));
    n->units_window = sheet->units_window;
  } else {
    const DialogTemplate& layout = dialog.layout();
    const long frame = layout.borderless ? wxBORDER_NONE : wxDEFAULT_DIALOG_STYLE;
    auto* d = new wxDialog(window_of(*impl_, dialog.owner()), wxID_ANY, to_wx(dialog.caption()),
                           wxDefaultPosition, wxDefaultSize, frame);
    if (layout.background) d->SetBackgroundColour(wxColour(layout.background->r, layout.background->g, layout.background->b));
    if (const RgbImage* icon = layout.icon ? templates().find_image(layout.icon) : nullptr) {
      wxIcon i;
      i.CopyFromBitmap(to_bitmap(*icon));
      d->SetIcon(i);
    }
    // Dialog units follow the dialog's font: at 8 points, the size dialog
    // templates are made for, a template's controls keep the proportions it
    // gives them and a large dialog still fits a 1024 x 768 screen.
    if (!layout.pixel_units) {
      wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
      font.SetPointSize(kDialogFontPoints);
      d->SetFont(font);
      // A dialog too tall for a 1024 x 768 desktop with a panel and the title
      // bar is made in a smaller font (its dialog units shrink with it), so the
      // whole of it stays on the screen.
      const int room = std::min(wxGetClientDisplayRect().height, kDesktopHeight) - kDesktopReserve;
      for (double points = kDialogFontPoints - 0.5;
           points >= kSmallestDialogPoints && d->ConvertDialogToPixels(wxSize(0, layout.rect.cy)).y > room;
           points -= 0.5) {
        font.SetFractionalPointSize(points);
        d->SetFont(font);
      }
    }
    const Rect r = layout.rect;
    n->window = d;
    n->units_window = d;
    n->top_level = true;
    d->SetClientSize(to_px(*n, wxSize(r.cx, r.cy)));
    Dialog* self = &dialog;
    Impl* impl = impl_.get();
    // The close box and Esc are the IDCANCEL command, which reaches the dialog
    // whether its Cancel button is shown or not.
    d->Bind(wxEVT_CLOSE_WINDOW, [impl, self](wxCloseEvent& e) {
      if (!impl->find(self)) return e.Skip();
      self->input_close();
    });
    d->Bind(wxEVT_CHAR_HOOK, [impl, self](wxKeyEvent& e) {
      if (!impl->find(self)) return e.Skip();
      if (e.GetKeyCode() == WXK_SPACE && e.GetModifiers() == wxMOD_ALT) {
        self->input_window_menu();
        return;
      }
      if (self->layout().key_preview) {
        if (!self->input_form_key(virtual_key(e.GetKeyCode()))) return;
        return e.Skip();
      }
      if (e.GetKeyCode() != WXK_ESCAPE || editing_in_place()) return e.Skip();
      self->input_close();
    });
    if (PropertySheet* sheet = dialog.as_sheet()) {
      // The pages sit in a notebook above the buttons; each page gets an empty
      // panel now and its controls when it is first shown.
      Rect area{7 + sheet->page_left(), 7, r.cx - 14 - sheet->page_left(), r.cy - 48 + 12};
      // A template's page area keeps 12 dialog units above the pages for the
      // tabs; where the toolkit's tabs need more (a line of text, the tab's
      // padding and frame, the page's frame), the notebook and the window grow
      // by the difference and the sheet's controls below it move down, so no
      // page loses its bottom edge. (The window is sized before the notebook is
      // made: a window's only child is stretched over it when it is resized.)
      wxSize book = to_px(*n, wxSize(area.cx, area.cy));
      const int need = to_px(*n, wxSize(area.cx, area.cy - 12)).y + d->GetCharHeight() + 18;
      if (need > book.y) {
        n->shift_from = area.y + area.cy;
        n->shift = need - book.y;
        book.y = need;
        d->SetClientSize(d->GetClientSize() + wxSize(0, n->shift));
      }
      n->notebook = new wxNotebook(d, wxID_ANY, to_px(*n, wxPoint(area.x, area.y)), book);
      for (int i = 0; i < sheet->page_count(); ++i) {
        const DialogTemplate* t = templates().find(sheet->page(i).template_id());
        n->notebook->AddPage(new wxPanel(n->notebook), to_wx(t ? t->caption : std::string()));
        n->panel_pages.push_back(&sheet->page(i));
      }
      n->notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [impl, sheet, n = n.get()](wxBookCtrlEvent& e) {
        if (n->updating || !impl->find(sheet)) return;
        // The sheet decides; the notebook follows the sheet's state.
        e.Veto();
        int to = e.GetSelection();
        n->notebook->CallAfter([impl, sheet, to] {
          if (impl->find(sheet)) sheet->set_active_page(to);
        });
      });
    }
  }
  if (n->top_level && dialog.layout().centred) n->window->Centre(wxBOTH);
  dialog.set_native(n.get());
  NativeDialog& ref = *n;
  impl_->dialogs[&dialog] = std::move(n);
  make_widgets(*impl_, ref);
  return true;
}

void WindowUi::destroy(Dialog& dialog) {
  auto it = impl_->dialogs.find(&dialog);
  if (it == impl_->dialogs.end()) return;
  std::unique_ptr<NativeDialog> n = std::move(it->second);
  impl_->dialogs.erase(it);
  n->timers.clear();
  if (n->top_level) {
    n->window->Hide();
    n->window->Destroy();
  } else {
    for (auto& [id, w] : n->widgets) w->Destroy();
  }
}

int WindowUi::run_modal(Dialog& dialog) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->top_level) return -1;
  if (dialog.ended()) return dialog.result();
  return static_cast<wxDialog*>(n->window)->ShowModal();
}

void WindowUi::end_modal(Dialog& dialog, int result) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->top_level) return;
  auto* d = static_cast<wxDialog*>(n->window);
  if (d->IsModal())
    d->EndModal(result);
  else
    d->Hide();
}

void WindowUi::update(Dialog& dialog, int id) {
  if (NativeDialog* n = impl_->find(&dialog)) sync_widget(*n, id);
}

int WindowUi::message_box(Dialog* owner, const std::string& text, const std::string& caption, UINT style) {
  long flags = 0;
  switch (style & 0xF) {
    case MB_OKCANCEL: flags = wxOK | wxCANCEL; break;
    case MB_YESNO: flags = wxYES_NO; break;
    case MB_YESNOCANCEL: flags = wxYES_NO | wxCANCEL; break;
    default: flags = wxOK; break;
  }
  switch (style & 0xF0) {
    case MB_ICONERROR: flags |= wxICON_ERROR; break;
    case MB_ICONQUESTION: flags |= wxICON_QUESTION; break;
    case MB_ICONWARNING: flags |= wxICON_WARNING; break;
    case MB_ICONINFORMATION: flags |= wxICON_INFORMATION; break;
    default: break;
  }
  // The toolkit's own box shows no icon: the generic one draws it beside the
  // text, and is made wide enough for its caption in the title bar. Its text is
  // wrapped to a readable width, so a long one makes the box taller, not wider.
  // (Sizes are measured in the box's font before the box has a window.)
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  wxBitmap canvas(1, 1);
  wxMemoryDC measure(canvas);
  measure.SetFont(font);
  const int text_width = kMessageBoxTextChars * measure.GetCharWidth();
  wxGenericMessageDialog box(window_of(*impl_, owner), wrap_text(to_wx(text), font, text_width), to_wx(caption),
                             flags);
  const int caption_width = measure.GetTextExtent(to_wx(caption)).x + 96;  // beside the frame's buttons
  box.Bind(wxEVT_INIT_DIALOG, [&box, caption_width](wxInitDialogEvent& e) {
    if (box.GetSize().x < caption_width) box.SetSize(caption_width, -1);
    e.Skip();
  });
  switch (box.ShowModal()) {
    case wxID_OK: return IDOK;
    case wxID_YES: return IDYES;
    case wxID_NO: return IDNO;
    default: return IDCANCEL;
  }
}

int WindowUi::track_popup_menu(Dialog* owner, const Menu& menu, int x, int y) {
  wxWindow* w = window_of(*impl_, owner);
  if (!w) return 0;
  wxMenu m;
  for (const MenuItem& item : menu.items) {
    if (item.id == 0) {
      m.AppendSeparator();
      continue;
    }
    wxMenuItem* mi = m.Append(item.id, to_wx(item.text), wxString(), item.checked ? wxITEM_CHECK : wxITEM_NORMAL);
    mi->Enable(item.enabled);
    if (item.checked) mi->Check(true);
  }
  // No point given (the keyboard asked): at the pointer.
  const wxPoint at = x == -1 && y == -1 ? wxDefaultPosition : w->ScreenToClient(wxPoint(x, y));
  int chosen = w->GetPopupMenuSelectionFromUser(m, at);
  return chosen == wxID_NONE ? 0 : chosen;
}

std::optional<std::string> WindowUi::browse_for_folder(Dialog* owner, const std::string& title,
                                                       const std::string& start) {
  const bool windows_path = start.size() >= 2 && std::isalpha(static_cast<unsigned char>(start[0])) && start[1] == ':';
  // The program names the start in its Windows form: the browser shows the
  // folders as the program names them and answers in that form.
  if (windows_path) return browse_windows_folder(window_of(*impl_, owner), to_wx(title), start);
  const std::string& at = start;
  wxDirDialog dlg(window_of(*impl_, owner), to_wx(title), to_wx(at), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dlg.ShowModal() != wxID_OK) return std::nullopt;
  return from_wx(dlg.GetPath());
}

std::pair<int, int> WindowUi::screen_size() const {
  const wxSize s = wxGetDisplaySize();
  return {s.x, s.y};
}

void WindowUi::begin_wait_cursor() { wxBeginBusyCursor(); }

void WindowUi::end_wait_cursor() {
  if (wxIsBusy()) wxEndBusyCursor();
}

void WindowUi::set_timer(Dialog& dialog, int id, unsigned ms) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n) return;
  auto t = std::make_unique<Timer>(*impl_, &dialog, id);
  t->Start(static_cast<int>(ms));
  n->timers[id] = std::move(t);
}

void WindowUi::kill_timer(Dialog& dialog, int id) {
  if (NativeDialog* n = impl_->find(&dialog)) n->timers.erase(id);
}

namespace {

// Calls `tick` on every round of a wait.
class WaitTimer : public wxTimer {
 public:
  explicit WaitTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  void Notify() override { tick_(); }

 private:
  std::function<void()> tick_;
};

// Has the X server answer everything sent so far, then handles every event it
// sent up to then. Called while a window is disabled, the input among them is
// dropped there and then, however long the process waited to be scheduled: left
// in the queue, it would reach the window once it takes input again.
void drain_display() {
  using Default = void* (*)();
  using Sync = void (*)(void*);
  using Pending = int (*)();
  using Iteration = int (*)(int);
  static auto display = reinterpret_cast<Default>(dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  static auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "gdk_display_sync"));
  static auto pending = reinterpret_cast<Pending>(dlsym(RTLD_DEFAULT, "gdk_events_pending"));
  static auto iteration = reinterpret_cast<Iteration>(dlsym(RTLD_DEFAULT, "gtk_main_iteration_do"));
  if (!display || !sync || !display()) return;
  sync(display());
  // Bounded, so a flood of input cannot hold the wait for ever.
  for (int round = 0; pending && iteration && round < 10000 && pending(); ++round) iteration(0);
}

constexpr int kWaitRoundMs = 50;

}  // namespace

void WindowUi::wait_disabled(Dialog& owner, const std::function<bool()>& done) {
  wxWindow* w = window_of(*impl_, &owner);
  wxWindow* top = w ? wxGetTopLevelParent(w) : nullptr;
  if (!top || !wxTheApp) return Ui::wait_disabled(owner, done);
  // The loop runs on, so the window repaints; disabled, it drops the pointer's
  // and the keys' input (nothing is kept to run once the wait is over).
  const bool was_enabled = top->IsEnabled();
  top->Disable();
  StartedWindows started(top);
  wxGUIEventLoop loop;
  WaitTimer timer([&] {
    started.keep_above();
    if (!done()) return;
    // Input made up to the program's end is read and dropped before the window
    // takes input again.
    drain_display();
    loop.Exit();
  });
  timer.Start(kWaitRoundMs);
  loop.Run();
  timer.Stop();
  top->Enable(was_enabled);
}

void WindowUi::wake(Dialog& dialog) {
  // Any thread: queue a call on the main thread; it looks the dialog up again,
  // so a dialog gone by then is skipped.
  Impl* impl = impl_.get();
  Dialog* d = &dialog;
  if (wxTheApp) wxTheApp->CallAfter([impl, d] {
      if (impl->find(d)) d->deliver_posted();
    });
}

void WindowUi::bring_to_front(Dialog& dialog) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->top_level) return;
  if (auto* top = dynamic_cast<wxTopLevelWindow*>(n->window); top && top->IsIconized()) top->Iconize(false);
  n->window->Raise();
}

void WindowUi::show(Dialog& dialog) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->top_level) return;
  n->window->Move(0, 0);
  n->window->Show();
  n->window->Raise();
}

bool WindowUi::run_until_impl(const std::function<bool()>& done, unsigned ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    wxMilliSleep(5);  // lets the X server answer between rounds
  }
  return true;
}

std::optional<Rect> WindowUi::pixel_rect(Dialog& dialog, int id) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->widgets.count(id)) return std::nullopt;
  wxWindow* w = n->widgets[id];
  wxPoint p = w->GetPosition();
  wxSize s = w->GetSize();
  return Rect{p.x, p.y, s.x, s.y};
}

Rect WindowUi::to_pixels(Dialog& dialog, const Rect& u) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n) return {};
  wxPoint p = to_px(*n, wxPoint(u.x, u.y));
  wxSize s = to_px(*n, wxSize(u.cx, u.cy));
  return {p.x, p.y, s.x, s.y};
}

std::optional<std::pair<int, int>> WindowUi::screen_centre(Dialog& dialog, int id) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->widgets.count(id)) return std::nullopt;
  wxRect r = n->widgets[id]->GetScreenRect();
  return std::pair{r.x + r.width / 2, r.y + r.height / 2};
}

bool WindowUi::click_at(int x, int y) {
  wxUIActionSimulator sim;
  return sim.MouseMove(x, y) && sim.MouseClick();
}

bool WindowUi::right_click_at(int x, int y) {
  wxUIActionSimulator sim;
  return sim.MouseMove(x, y) && sim.MouseClick(wxMOUSE_BTN_RIGHT);
}

bool WindowUi::press_key(int vkey) {
  wxUIActionSimulator sim;
  return sim.Char(toolkit_key(vkey));
}

}  // namespace platform::ui
