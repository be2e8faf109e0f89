// The widget for each control kind: made at the template's place, kept equal to
// the Dialog's state, and its events turned into the Dialog's input_* calls.
// Where a widget would change itself (a tree selection, an edited label, a spin
// step) the change is vetoed and the Dialog's decision written back, so the
// handlers' vetoes hold on screen as they do headless.
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>

#include <functional>
#include <map>
#include <wx/statline.h>

#include "platform/ui/button_images.h"
#include "platform/ui/property_sheet.h"
#include "window/native_dialog.h"

namespace platform::ui {

namespace {

// The pixels a push button takes around its content (frame, padding, and the
// gap between picture and caption).
constexpr int kButtonFrame = 24;

constexpr int kVkUp = 0x26, kVkDown = 0x28;

struct Guard {
  NativeDialog& n;
  explicit Guard(NativeDialog& nd) : n(nd) { ++n.updating; }
  ~Guard() { --n.updating; }
};

}  // namespace

namespace {

// The toolkit's key codes and the virtual keys the handlers read, where the two
// differ (letters, digits and the space are the same in both).
struct KeyPair {
  int wx;
  int vkey;
};
constexpr KeyPair kKeys[] = {
    {WXK_BACK, 0x08},    {WXK_TAB, 0x09},      {WXK_RETURN, 0x0D},   {WXK_SHIFT, 0x10},
    {WXK_CONTROL, 0x11}, {WXK_ALT, 0x12},      {WXK_ESCAPE, 0x1B},   {WXK_PAGEUP, 0x21},
    {WXK_PAGEDOWN, 0x22}, {WXK_END, 0x23},     {WXK_HOME, 0x24},     {WXK_LEFT, 0x25},
    {WXK_UP, 0x26},      {WXK_RIGHT, 0x27},    {WXK_DOWN, 0x28},     {WXK_INSERT, 0x2D},
    {WXK_DELETE, 0x2E},  {WXK_WINDOWS_MENU, 0x5D}, {WXK_NUMPAD_LEFT, 0x25}, {WXK_NUMPAD_UP, 0x26},
    {WXK_NUMPAD_RIGHT, 0x27}, {WXK_NUMPAD_DOWN, 0x28}, {WXK_NUMPAD_ENTER, 0x0D},
};

}  // namespace

int virtual_key(int wx_key) {
  for (const KeyPair& k : kKeys)
    if (k.wx == wx_key) return k.vkey;
  if (wx_key >= WXK_F1 && wx_key <= WXK_F12) return 0x70 + (wx_key - WXK_F1);
  if (wx_key >= 'a' && wx_key <= 'z') return wx_key - 'a' + 'A';
  return wx_key;
}

int toolkit_key(int vkey) {
  for (const KeyPair& k : kKeys)
    if (k.vkey == vkey) return k.wx;
  if (vkey >= 0x70 && vkey <= 0x7B) return WXK_F1 + (vkey - 0x70);
  return vkey;
}

namespace {

// An up-down control: two arrow halves drawn in one small window. (The
// toolkit's own spin button needs an entry's width, wider than templates give.)
class Arrows : public wxControl {
 public:
  Arrows(wxWindow* parent, const wxPoint& p, const wxSize& s)
      : wxControl(parent, wxID_ANY, p, s, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &Arrows::paint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
      if (step) step(e.GetY() < GetClientSize().y / 2 ? 1 : -1);
    });
  }
  std::function<void(int)> step;

 private:
  void paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    wxSize s = GetClientSize();
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(0, 0, s.x, s.y / 2);
    dc.DrawRectangle(0, s.y / 2, s.x, s.y - s.y / 2);
    dc.SetBrush(wxBrush(IsEnabled() ? GetForegroundColour() : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)));
    dc.SetPen(*wxTRANSPARENT_PEN);
    int cx = s.x / 2, h = std::max(2, s.y / 8), w = std::max(3, s.x / 4);
    wxPoint up[] = {{cx - w, s.y / 4 + h / 2}, {cx + w, s.y / 4 + h / 2}, {cx, s.y / 4 - h}};
    wxPoint down[] = {{cx - w, 3 * s.y / 4 - h / 2}, {cx + w, 3 * s.y / 4 - h / 2}, {cx, 3 * s.y / 4 + h}};
    dc.DrawPolygon(3, up);
    dc.DrawPolygon(3, down);
  }
};

bool has_looks(const ControlTemplate& t) {
  return t.text_colour || t.back_colour || t.font_points > 0 || !t.font_face.empty() ||
         (t.style & (style::Border | style::Centre | style::Underline | style::HandPointer | style::Etched |
                     style::Right));
}

// The template's font on a widget: its family (the nearest installed one) and height.
void apply_font(wxWindow* w, const ControlTemplate& t) {
  if (t.font_points <= 0 && t.font_face.empty()) return;
  wxFont f = w->GetFont();
  if (!t.font_face.empty()) f.SetFaceName(nearest_font_family(t.font_face));
  if (t.font_points > 0) f.SetFractionalPointSize(t.font_points);
  w->SetFont(f);
}

wxColour to_colour(const Rgb& c) { return wxColour(c.r, c.g, c.b); }

// The dark half of an etched line or frame (the light half is white); the
// theme's shadow colour is too light to be seen on its dialog colour.
constexpr unsigned char kEtchedDark = 160;

// A static text drawn by the back end: its colours, frame, font and alignment
// from the template, and the pointer's clicks (a label a user clicks on).
class TextLabel : public wxControl {
 public:
  TextLabel(wxWindow* parent, const ControlTemplate& t, const wxPoint& p, const wxSize& s)
      : wxControl(parent, wxID_ANY, p, s, wxBORDER_NONE), tmpl_(t) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetLabel(to_wx(t.text));
    apply_font(this, t);
    if (t.style & style::Underline) {
      wxFont f = GetFont();
      f.SetUnderlined(true);
      SetFont(f);
    }
    if (t.style & style::HandPointer) SetCursor(wxCursor(wxCURSOR_HAND));
    Bind(wxEVT_PAINT, &TextLabel::paint, this);
  }
  void SetLabel(const wxString& label) override {
    if (label == GetLabel()) return;
    wxControl::SetLabel(label);
    Refresh();
  }
  wxSize DoGetBestSize() const override { return GetTextExtent(GetLabel()); }

  // The font the text is drawn in: the control's own, made smaller where a line
  // of the text would not fit the width (a long name is shown whole, not cut).
  wxFont drawn_font() const {
    wxFont f = GetFont();
    const int room = GetClientSize().x - ((tmpl_.style & style::Border) ? 2 : 0);
    wxClientDC dc(const_cast<TextLabel*>(this));
    for (double points = f.GetFractionalPointSize(); points > kSmallestPoints; points -= 0.5) {
      dc.SetFont(f);
      wxCoord width = 0, height = 0;
      dc.GetMultiLineTextExtent(GetLabel(), &width, &height);
      if (width <= room) break;
      f.SetFractionalPointSize(points - 0.5);
    }
    return f;
  }

 private:
  static constexpr double kSmallestPoints = 6;

  void paint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize s = GetClientSize();
    dc.SetBackground(wxBrush(tmpl_.back_colour ? to_colour(*tmpl_.back_colour) : GetParent()->GetBackgroundColour()));
    dc.Clear();
    if (tmpl_.style & style::Etched) {
      // A dark line with a light one below and right of it: a frame sunk into
      // the dialog, or a line where the control is a line thin.
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.SetPen(wxPen(wxColour(kEtchedDark, kEtchedDark, kEtchedDark)));
      if (s.y <= 2) {
        dc.DrawLine(0, 0, s.x, 0);
      } else {
        dc.DrawRectangle(0, 0, s.x - 1, s.y - 1);
      }
      dc.SetPen(wxPen(*wxWHITE));
      if (s.y <= 2) {
        dc.DrawLine(0, s.y - 1 > 0 ? 1 : 0, s.x, s.y - 1 > 0 ? 1 : 0);
      } else {
        dc.DrawRectangle(1, 1, s.x - 1, s.y - 1);
      }
    }
    if (tmpl_.style & style::Border) {
      dc.SetPen(wxPen(*wxBLACK));
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(0, 0, s.x, s.y);
    }
    dc.SetFont(drawn_font());
    wxColour text = tmpl_.text_colour ? to_colour(*tmpl_.text_colour) : GetParent()->GetForegroundColour();
    if (!IsEnabled()) text = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    dc.SetTextForeground(text);
    const int inset = (tmpl_.style & style::Border) ? 1 : 0;
    const wxRect area(inset, inset, s.x - 2 * inset, s.y - 2 * inset);
    const int align = (tmpl_.style & style::Centre)  ? wxALIGN_CENTRE
                      : (tmpl_.style & style::Right) ? wxALIGN_RIGHT | wxALIGN_TOP
                                                     : wxALIGN_LEFT | wxALIGN_TOP;
    dc.DrawLabel(GetLabel(), area, align);
  }

  ControlTemplate tmpl_;
};

const wxString kNoCaption = wxString::FromUTF8("\xE2\x80\x8B");

// The face controls write their captions in: the condensed form of the dialog
// font's face where one is installed. Dialog units stay those of the dialog's
// own font, so a template's controls keep their sizes, and captions come out as
// wide as in the narrow face templates are made for.
wxFont caption_font(const wxFont& dialog_font) {
  static std::map<wxString, wxFont> made;  // by the dialog font's description
  const wxString key = dialog_font.GetNativeFontInfoDesc();
  if (auto it = made.find(key); it != made.end()) return it->second;
  wxFont condensed = dialog_font;
  condensed.SetNativeFontInfoUserDesc(dialog_font.GetFaceName() + " Condensed " +
                                      wxString::Format("%g", dialog_font.GetFractionalPointSize()));
  // Kept only where the face has a condensed form (the text comes out narrower).
  wxBitmap canvas(1, 1);
  wxMemoryDC dc(canvas);
  const wxString sample = "Abcdefghijklmnopqrstuvwxyz 0123456789";
  dc.SetFont(dialog_font);
  const int normal = dc.GetTextExtent(sample).x;
  dc.SetFont(condensed);
  const bool narrower = condensed.IsOk() && dc.GetTextExtent(sample).x < normal;
  return made.emplace(key, narrower ? condensed : dialog_font).first->second;
}

wxWindow* make_kind(NativeDialog& n, const ControlState& c, long button_flags);

// `button_flags`: toolkit flags a push button is made with (none but for a
// picture shown without its caption).
wxWindow* make_one(NativeDialog& n, const ControlState& c, long button_flags = 0) {
  wxWindow* w = make_kind(n, c, button_flags);
  if (w && !n.dialog->layout().pixel_units && c.tmpl.font_points <= 0) w->SetFont(caption_font(n.units_window->GetFont()));
  return w;
}

wxWindow* make_kind(NativeDialog& n, const ControlState& c, long button_flags) {
  wxWindow* parent = n.window;
  const Rect& r = c.rect;
  wxPoint p = to_px(n, wxPoint(r.x, r.y));
  wxSize s = to_px(n, wxSize(r.cx, r.cy));
  const UINT st = c.tmpl.style;
  switch (c.tmpl.kind) {
    case ControlKind::Static:
      // A static that takes clicks or has looks of its own is drawn by the back
      // end: the toolkit's label has no window of its own to take the pointer.
      if (n.dialog->has_handler(EventKind::Click, c.tmpl.id) || has_looks(c.tmpl))
        return new TextLabel(parent, c.tmpl, p, s);
      return new wxStaticText(parent, wxID_ANY, to_wx(c.text), p, s, wxST_NO_AUTORESIZE);
    case ControlKind::GroupBox:
      return new wxStaticBox(parent, wxID_ANY, to_wx(c.text), p, s);
    case ControlKind::PushButton: {
      auto* b = new wxButton(parent, wxID_ANY, to_wx(c.text), p, s, button_flags);
      if (st & style::DefaultButton) b->SetDefault();
      return b;
    }
    // A box without a caption still gets a label widget (made with a zero-width
    // space and emptied by the first update): the toolkit makes none for an empty
    // caption and then warns on every later caption change.
    case ControlKind::CheckBox:
      return new wxCheckBox(parent, wxID_ANY, c.text.empty() ? kNoCaption : to_wx(c.text), p, s);
    case ControlKind::RadioButton:
      return new wxRadioButton(parent, wxID_ANY, c.text.empty() ? kNoCaption : to_wx(c.text), p, s,
                               c.tmpl.group ? wxRB_GROUP : 0);
    case ControlKind::Edit: {
      long f = 0;
      if (st & style::ReadOnly) f |= wxTE_READONLY;
      if (st & style::Password) f |= wxTE_PASSWORD;
      if (st & style::MultiLine) f |= wxTE_MULTILINE | wxTE_DONTWRAP;
      auto* edit = new wxTextCtrl(parent, wxID_ANY, to_wx(c.text), p, s, f);
      apply_font(edit, c.tmpl);
      return edit;
    }
    case ControlKind::UpDown:
      return new Arrows(parent, p, s);
    case ControlKind::Slider:
      return new wxSlider(parent, wxID_ANY, c.pos, c.lo, std::max(c.hi, c.lo + 1), p, s,
                          (st & style::Vertical) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
    case ControlKind::DropDownList: {
      // A template gives a drop-down list the height of its open list; the
      // closed control takes its natural height.
      auto* ch = new wxChoice(parent, wxID_ANY, p, wxDefaultSize);
      ch->SetSize(p.x, p.y, s.x, ch->GetBestSize().y);
      return ch;
    }
    case ControlKind::ListBox:
      return new wxListBox(parent, wxID_ANY, p, s, 0, nullptr,
                           (st & style::MultiSelect) ? wxLB_EXTENDED : wxLB_SINGLE);
    case ControlKind::ListView: {
      long f = wxLC_SINGLE_SEL | ((st & style::Report) ? wxLC_REPORT : wxLC_LIST);
      if (st & style::EditLabels) f |= wxLC_EDIT_LABELS;
      return new wxListCtrl(parent, wxID_ANY, p, s, f | wxBORDER_SUNKEN);
    }
    case ControlKind::TreeView: {
      long f = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE;
      if (st & style::EditLabels) f |= wxTR_EDIT_LABELS;
      return new wxTreeCtrl(parent, wxID_ANY, p, s, f | wxBORDER_SUNKEN);
    }
    case ControlKind::Picture:
      return make_picture(parent, *n.dialog, c.tmpl.id, p, s);
    case ControlKind::Progress:
      return new wxGauge(parent, wxID_ANY, std::max(c.hi - c.lo, 1), p, s, wxGA_HORIZONTAL | wxGA_SMOOTH);
  }
  return nullptr;
}

void bind(WindowUi::Impl& impl, NativeDialog& n, int id, wxWindow* w) {
  Dialog* d = n.dialog;
  NativeDialog* np = &n;
  WindowUi::Impl* ip = &impl;
  // Every handler checks that the dialog still lives and that the event is
  // the user's, not an echo of the back end's own write.
  auto live = [ip, d, np] { return ip->find(d) == np && np->updating == 0; };
  auto resync = [ip, d, np, id] {
    if (ip->find(d) == np) sync_widget(*np, id);
  };
  const ControlKind kind = d->control(id)->tmpl.kind;
  w->Bind(wxEVT_SET_FOCUS, [live, d, id](wxFocusEvent& e) {
    if (live()) d->input_focus(id);
    e.Skip();
  });
  // Every key reaches the focused control as its key-down first (lists and trees
  // report theirs below), then as the character where it types one. A handler
  // that refuses the key keeps it from the control. A one-line edit keeps its
  // arrow keys, as an edit control does: they never move the focus.
  if (kind != ControlKind::ListView && kind != ControlKind::TreeView)
    w->Bind(wxEVT_KEY_DOWN, [live, d, id](wxKeyEvent& e) {
      const int vkey = virtual_key(e.GetKeyCode());
      if (live() && !d->input_key(id, vkey)) return;
      const ControlState* c = d->control(id);
      if (c && c->tmpl.kind == ControlKind::Edit && !(c->tmpl.style & style::MultiLine) &&
          (vkey == kVkUp || vkey == kVkDown))
        return;
      e.Skip();
    });
  switch (kind) {
    case ControlKind::PushButton:
      w->Bind(wxEVT_BUTTON, [live, d, id](wxCommandEvent&) {
        if (live()) d->input_click(id);
      });
      break;
    case ControlKind::CheckBox:
      w->Bind(wxEVT_CHECKBOX, [live, d, id, resync](wxCommandEvent&) {
        if (live()) d->input_click(id);
        resync();
      });
      break;
    case ControlKind::RadioButton:
      w->Bind(wxEVT_RADIOBUTTON, [live, d, id](wxCommandEvent&) {
        if (live()) d->input_click(id);
      });
      break;
    case ControlKind::Picture:
      w->Bind(wxEVT_LEFT_UP, [live, d, id](wxMouseEvent& e) {
        if (live()) d->input_click(id);
        e.Skip();
      });
      break;
    case ControlKind::Progress:
      break;  // shows a position; takes no input
    case ControlKind::Static:
      if (dynamic_cast<TextLabel*>(w))
        w->Bind(wxEVT_LEFT_UP, [live, d, id](wxMouseEvent& e) {
          if (live()) d->input_click(id);
          e.Skip();
        });
      break;
    case ControlKind::Edit:
      w->Bind(wxEVT_TEXT, [live, d, id, w, resync](wxCommandEvent&) {
        if (!live()) return;
        wxString text = static_cast<wxTextCtrl*>(w)->GetValue();
        if (d->control(id)->tmpl.style & style::MultiLine) text.Replace("\n", "\r\n");
        d->input_text(id, from_wx(text));
        resync();
      });
      w->Bind(wxEVT_CHAR, [live, d, id](wxKeyEvent& e) {
        int ch = e.GetUnicodeKey();
        if (live() && ch != WXK_NONE && ch < 256) {
          Event ev;
          ev.kind = EventKind::Char;
          ev.id = id;
          ev.ch = static_cast<char>(ch);
          if (!d->dispatch(ev)) return;  // dropped by the filter
          if ((d->control(id)->tmpl.style & style::Number) && ch >= ' ' && !(ch >= '0' && ch <= '9')) return;
        }
        e.Skip();
      });
      break;
    case ControlKind::UpDown:
      static_cast<Arrows*>(w)->step = [live, d, id](int delta) {
        if (live()) d->input_spin(id, delta);
      };
      break;
    case ControlKind::Slider:
      w->Bind(wxEVT_SCROLL_THUMBTRACK, [live, d, id, w](wxScrollEvent&) {
        if (live()) d->input_scroll(id, static_cast<wxSlider*>(w)->GetValue(), SB_THUMBTRACK);
      });
      w->Bind(wxEVT_SCROLL_CHANGED, [live, d, id, w](wxScrollEvent&) {
        if (live()) d->input_scroll(id, static_cast<wxSlider*>(w)->GetValue(), SB_ENDSCROLL);
      });
      break;
    case ControlKind::DropDownList:
      w->Bind(wxEVT_CHOICE, [live, d, id, w](wxCommandEvent&) {
        if (live()) d->input_select(id, static_cast<wxChoice*>(w)->GetSelection());
      });
      break;
    case ControlKind::ListBox:
      w->Bind(wxEVT_LISTBOX, [live, d, id, w, resync](wxCommandEvent&) {
        if (!live()) return;
        if (d->control(id)->tmpl.style & style::NoSelect) return resync();  // the line is unselected again
        auto* lb = static_cast<wxListBox*>(w);
        if (lb->HasMultipleSelection()) {
          wxArrayInt sel;
          lb->GetSelections(sel);
          d->input_select_many(id, std::vector<int>(sel.begin(), sel.end()));
        } else {
          d->input_select(id, lb->GetSelection());
        }
        resync();
      });
      w->Bind(wxEVT_LISTBOX_DCLICK, [live, d, id](wxCommandEvent& e) {
        if (live()) d->input_double_click(id, e.GetSelection());
      });
      break;
    case ControlKind::ListView:
      w->Bind(wxEVT_LIST_ITEM_SELECTED, [live, d, id](wxListEvent& e) {
        if (live()) d->input_select(id, static_cast<int>(e.GetIndex()));
      });
      w->Bind(wxEVT_LIST_ITEM_ACTIVATED, [live, d, id](wxListEvent& e) {
        if (live()) d->input_double_click(id, e.GetIndex());
      });
      w->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, [live, d, id](wxListEvent& e) {
        const wxPoint at = wxGetMousePosition();
        if (live()) d->input_right_click(id, e.GetIndex(), at.x, at.y);
      });
      w->Bind(wxEVT_LIST_KEY_DOWN, [live, d, id](wxListEvent& e) {
        if (live()) d->input_key(id, virtual_key(e.GetKeyCode()));
      });
      w->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, [live, d, id](wxListEvent& e) {
        Event ev;
        ev.kind = EventKind::BeginLabelEdit;
        ev.id = id;
        ev.item = e.GetIndex();
        if (live() && !d->dispatch(ev)) e.Veto();
      });
      w->Bind(wxEVT_LIST_END_LABEL_EDIT, [live, d, id, w](wxListEvent& e) {
        e.Veto();  // the Dialog decides and the text is written back
        if (e.IsEditCancelled() || !live()) return;
        long item = e.GetIndex();
        std::string text = from_wx(e.GetLabel());
        w->CallAfter([d, id, item, text, live] {
          if (live()) d->input_label_end(id, item, text);
        });
      });
      break;
    case ControlKind::TreeView: {
      auto handle_of = [np, id](const wxTreeItemId& item) -> long {
        for (const auto& [h, ti] : np->tree_ids[id])
          if (ti == item) return h;
        return 0;
      };
      w->Bind(wxEVT_TREE_SEL_CHANGING, [live, d, id, handle_of, resync, w](wxTreeEvent& e) {
        if (!live()) return;
        e.Veto();
        long to = handle_of(e.GetItem());
        w->CallAfter([live, d, id, to, resync] {
          if (live()) d->input_tree_select(id, to);
          resync();
        });
      });
      w->Bind(wxEVT_TREE_ITEM_ACTIVATED, [live, d, id, handle_of](wxTreeEvent& e) {
        if (live()) d->input_double_click(id, handle_of(e.GetItem()));
      });
      w->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, [live, d, id, handle_of, w](wxTreeEvent& e) {
        const wxPoint at = w->ClientToScreen(e.GetPoint());
        if (live()) d->input_right_click(id, handle_of(e.GetItem()), at.x, at.y);
      });
      w->Bind(wxEVT_TREE_KEY_DOWN, [live, d, id](wxTreeEvent& e) {
        if (live()) d->input_key(id, virtual_key(e.GetKeyCode()));
      });
      w->Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [live, d, id, handle_of](wxTreeEvent& e) {
        Event ev;
        ev.kind = EventKind::BeginLabelEdit;
        ev.id = id;
        ev.item = handle_of(e.GetItem());
        if (live() && !d->dispatch(ev)) e.Veto();
      });
      w->Bind(wxEVT_TREE_END_LABEL_EDIT, [live, d, id, handle_of, w, resync](wxTreeEvent& e) {
        e.Veto();
        if (e.IsEditCancelled() || !live()) return;
        long item = handle_of(e.GetItem());
        std::string text = from_wx(e.GetLabel());
        w->CallAfter([live, d, id, item, text, resync] {
          if (live()) d->input_label_end(id, item, text);
          resync();
        });
      });
      break;
    }
    case ControlKind::GroupBox:
      break;
  }
}

// A text that changes whenever what a list or tree shows changes.
std::string content_key(const ControlState& c) {
  std::string key;
  for (const auto& col : c.columns) key += col + '\x1f';
  key += '\x1e';
  for (const auto& row : c.rows) {
    for (const auto& cell : row) key += cell + '\x1f';
    key += '\x1e';
  }
  for (int image : c.image_list) key += std::to_string(image) + ',';
  key += '\x1e';
  for (const TreeItem& t : c.tree)
    key += std::to_string(t.handle) + ',' + std::to_string(t.parent) + ',' + std::to_string(t.image) + ',' +
           (t.expanded ? "+" : "-") + t.text + '\x1e';
  return key;
}

void sync_tree(NativeDialog& n, int id, wxTreeCtrl* t, const ControlState& c) {
  auto& ids = n.tree_ids[id];
  std::string key = content_key(c);
  if (n.shown_content[id] == key && t->GetRootItem().IsOk()) {
    if (c.tree_selected && ids.count(c.tree_selected))
      t->SelectItem(ids[c.tree_selected]);
    else
      t->UnselectAll();
    return;
  }
  n.shown_content[id] = key;
  t->DeleteAllItems();
  ids.clear();
  set_tree_images(t, n.dialog->ui().templates(), c.image_list);
  wxTreeItemId root = t->AddRoot("");
  const int images = static_cast<int>(c.image_list.size());
  // Parents come before their children in the list, in display order.
  for (const TreeItem& item : c.tree) {
    wxTreeItemId parent = item.parent == 0 ? root : ids[item.parent];
    if (!parent.IsOk()) continue;
    const int image = item.image >= 0 && item.image < images ? item.image : -1;
    ids[item.handle] = t->AppendItem(parent, to_wx(item.text), image, image);
  }
  for (const TreeItem& item : c.tree)
    if (item.expanded && ids[item.handle].IsOk() && t->ItemHasChildren(ids[item.handle])) t->Expand(ids[item.handle]);
  if (c.tree_selected && ids.count(c.tree_selected))
    t->SelectItem(ids[c.tree_selected]);
  else
    t->UnselectAll();
}

// Puts the picture of the button's image number on it when the number changed:
// beside the caption, or alone when the button is too narrow for both. A button
// that showed a picture, or whose caption comes or goes, is made again in its
// place in the tab order: the toolkit cannot take a picture off a button, nor
// show or hide the caption of one it made.
wxWindow* sync_button_picture(NativeDialog& n, int id, wxWindow* w, const ControlState& c) {
  auto shown = n.shown_images.find(id);
  if ((shown == n.shown_images.end() ? 0 : shown->second) == c.image) return w;
  n.shown_images[id] = c.image;
  const std::optional<RgbImage> image = button_image(n.dialog->ui().templates(), c.image);
  const int width = to_px(n, wxSize(c.rect.cx, c.rect.cy)).x;
  const int room = width - w->GetTextExtent(to_wx(c.text)).x - kButtonFrame;
  const bool alone = image && !c.text.empty() && room < image->width;
  auto* button = static_cast<wxButton*>(w);
  if (button->GetBitmap().IsOk() || alone != w->HasFlag(wxBU_NOTEXT)) {
    button = static_cast<wxButton*>(make_one(n, c, alone ? wxBU_NOTEXT : 0));
    button->MoveAfterInTabOrder(w);
    n.widgets[id] = button;
    bind(*n.impl, n, id, button);
    w->Hide();
    wxTheApp->ScheduleForDestruction(w);  // it may be delivering the event that led here
  }
  if (image) show_button_image(button, *image);
  return button;
}

}  // namespace

namespace {
void widen_for_caption(NativeDialog& n, int id, wxWindow* w, const ControlState& c, const wxPoint& p,
                       const wxSize& s);
void refit_captions(NativeDialog& n);
}  // namespace

void align_panels(NativeDialog& n, PropertySheet& sheet) {
  // Each panel belongs to its page: a page that left the sheet takes its panel
  // along (its widgets went with the page), the others keep theirs; pages only
  // ever join at the end.
  Guard g(n);
  auto in_sheet = [&sheet](const Dialog* page) {
    for (int i = 0; i < sheet.page_count(); ++i)
      if (&sheet.page(i) == page) return true;
    return false;
  };
  auto& owners = n.panel_pages;
  for (size_t i = owners.size(); i-- > 0;)
    if (!in_sheet(owners[i])) {
      n.notebook->DeletePage(i);
      owners.erase(owners.begin() + static_cast<long>(i));
    }
  while (owners.size() < static_cast<size_t>(sheet.page_count())) {
    n.notebook->AddPage(new wxPanel(n.notebook), wxString());
    owners.push_back(&sheet.page(static_cast<int>(owners.size())));
  }
}

void make_widgets(WindowUi::Impl& impl, NativeDialog& n) {
  Guard g(n);
  n.impl = &impl;
  for (int id : n.dialog->control_ids()) {
    wxWindow* w = make_one(n, *n.dialog->control(id));
    if (!w) continue;
    n.widgets[id] = w;
    bind(impl, n, id, w);
  }
  n.making = true;
  for (auto& [id, w] : n.widgets) sync_widget(n, id);
  n.making = false;
  refit_captions(n);
}

void sync_widget(NativeDialog& n, int id) {
  Guard g(n);
  Dialog& d = *n.dialog;
  if (id == 0) {
    if (n.top_level) {
      n.window->SetLabel(to_wx(d.caption()));
      n.window->Enable(d.window_enabled());
    }
    if (n.notebook && d.as_sheet()) {
      // A sheet may change its page set while it is shown: the notebook keeps one
      // panel per page, captioned from the page's template.
      PropertySheet& sheet = *d.as_sheet();
      const size_t pages = static_cast<size_t>(sheet.page_count());
      align_panels(n, sheet);
      for (size_t i = 0; i < pages; ++i) {
        const DialogTemplate* t = d.ui().templates().find(sheet.page(static_cast<int>(i)).template_id());
        const wxString caption = to_wx(t ? t->caption : std::string());
        if (n.notebook->GetPageText(i) != caption) n.notebook->SetPageText(i, caption);
      }
      if (sheet.active_index() >= 0) n.notebook->ChangeSelection(static_cast<size_t>(sheet.active_index()));
      n.notebook->Show(sheet.tabs_visible());
    }
    return;
  }
  auto it = n.widgets.find(id);
  const ControlState* c = d.control(id);
  if (it == n.widgets.end() || !c) return;
  wxWindow* w = it->second;
  if (c->tmpl.kind == ControlKind::PushButton) w = sync_button_picture(n, id, w, *c);
  // A control that comes or goes changes the room its neighbours' captions have.
  const bool shown_changes = w->IsShown() != c->visible && !n.making;
  w->Show(c->visible);
  w->Enable(c->enabled);
  wxPoint p = to_px(n, wxPoint(c->rect.x, c->rect.y));
  wxSize s = to_px(n, wxSize(c->rect.cx, c->rect.cy));
  if (c->tmpl.kind == ControlKind::DropDownList) s.y = w->GetSize().y;
  if (w->GetPosition() != p || w->GetSize() != s) w->SetSize(p.x, p.y, s.x, s.y);
  if (d.focus() == id && !w->HasFocus() && w->IsShownOnScreen()) w->SetFocus();
  switch (c->tmpl.kind) {
    case ControlKind::Static:
      if (auto* st = dynamic_cast<wxStaticText*>(w)) {
        // A static wraps its text at word ends when it has room for more than
        // one line, as a dialog's static does.
        if (n.shown_texts.count(id) && n.shown_texts[id] == c->text && st->GetSize() == s) break;
        n.shown_texts[id] = c->text;
        st->SetLabel(to_wx(c->text));
        if (s.y >= 2 * st->GetCharHeight()) st->Wrap(s.x);
        break;
      }
      if (w->GetLabel() != to_wx(c->text)) w->SetLabel(to_wx(c->text));
      break;
    case ControlKind::GroupBox:
      if (w->GetLabel() != to_wx(c->text)) w->SetLabel(to_wx(c->text));
      break;
    case ControlKind::PushButton:
      if (w->GetLabel() != to_wx(c->text)) w->SetLabel(to_wx(c->text));
      break;
    case ControlKind::CheckBox:
      if (w->GetLabel() != to_wx(c->text)) w->SetLabel(to_wx(c->text));
      static_cast<wxCheckBox*>(w)->SetValue(c->check == 1);
      break;
    case ControlKind::RadioButton:
      if (w->GetLabel() != to_wx(c->text)) w->SetLabel(to_wx(c->text));
      if (c->check == 1) static_cast<wxRadioButton*>(w)->SetValue(true);
      break;
    case ControlKind::Edit: {
      auto* t = static_cast<wxTextCtrl*>(w);
      if (!(c->tmpl.style & style::MultiLine)) t->SetMaxLength(static_cast<unsigned long>(c->limit > 0 ? c->limit : 0));
      wxString text = to_wx(c->text);
      if (c->tmpl.style & style::MultiLine) text.Replace("\r\n", "\n");  // the toolkit's line end
      if (t->GetValue() != text) t->ChangeValue(text);
      break;
    }
    case ControlKind::UpDown:
      w->Refresh();  // the Dialog keeps the range, the wrap and the vetoes
      break;
    case ControlKind::Slider: {
      auto* sl = static_cast<wxSlider*>(w);
      sl->SetRange(std::min(c->lo, c->hi), std::max(std::max(c->lo, c->hi), std::min(c->lo, c->hi) + 1));
      sl->SetValue(c->pos);
      break;
    }
    case ControlKind::DropDownList:
    case ControlKind::ListBox: {
      auto* ic = dynamic_cast<wxItemContainer*>(w);
      wxArrayString items;
      for (const auto& s2 : c->items) items.Add(to_wx(s2));
      if (ic->GetStrings() != items) ic->Set(items);
      if (auto* lb = dynamic_cast<wxListBox*>(w); lb && (c->tmpl.style & style::NoSelect)) {
        lb->DeselectAll();
      } else if (lb && lb->HasMultipleSelection()) {
        lb->DeselectAll();
        for (int i : c->selected) lb->SetSelection(i);
      } else {
        dynamic_cast<wxControlWithItems*>(w)->SetSelection(c->cur_sel);
      }
      break;
    }
    case ControlKind::ListView: {
      auto* lv = static_cast<wxListCtrl*>(w);
      std::string key = content_key(*c);
      if (n.shown_content[id] == key) {
        for (long row = 0; row < lv->GetItemCount(); ++row)
          lv->SetItemState(row, row == c->cur_sel ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
        break;
      }
      n.shown_content[id] = key;
      lv->ClearAll();
      for (size_t col = 0; col < c->columns.size(); ++col) lv->InsertColumn(static_cast<long>(col), to_wx(c->columns[col]));
      for (size_t row = 0; row < c->rows.size(); ++row) {
        lv->InsertItem(static_cast<long>(row), to_wx(c->rows[row].empty() ? std::string() : c->rows[row][0]));
        for (size_t col = 1; col < c->rows[row].size() && col < c->columns.size(); ++col)
          lv->SetItem(static_cast<long>(row), static_cast<int>(col), to_wx(c->rows[row][col]));
      }
      if (c->cur_sel >= 0) lv->SetItemState(c->cur_sel, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      break;
    }
    case ControlKind::TreeView:
      sync_tree(n, id, static_cast<wxTreeCtrl*>(w), *c);
      break;
    case ControlKind::Picture:
      w->Refresh();
      break;
    case ControlKind::Progress: {
      auto* g = static_cast<wxGauge*>(w);
      g->SetRange(std::max(c->hi - c->lo, 1));
      g->SetValue(std::clamp(c->pos - c->lo, 0, g->GetRange()));
      break;
    }
  }
  widen_for_caption(n, id, w, *c, p, s);
  if (shown_changes) refit_captions(n);
}

namespace {

// What a control's caption needs on screen, in its font and after the wrapping
// the control does, and the pixels the control gives up to its own parts (a
// box's indicator, a button's frame, a group box's line left of its title).
struct CaptionNeed {
  int width = 0;
  int height = 0;
  int frame_x = 0;
  int frame_y = 0;
};

std::optional<CaptionNeed> caption_need(const ControlState& c, wxWindow* w) {
  CaptionNeed need;
  wxString text = to_wx(c.text);
  switch (c.tmpl.kind) {
    case ControlKind::Static:
      if (auto* st = dynamic_cast<wxStaticText*>(w)) text = st->GetLabel();  // wrapped
      if (c.tmpl.style & style::Border) need.frame_x = need.frame_y = 2;
      break;
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      need.frame_x = w->GetBestSize().x - w->GetTextExtent(text).x;
      break;
    case ControlKind::PushButton:
      if (w->HasFlag(wxBU_NOTEXT)) return std::nullopt;
      need.frame_x = 8;
      if (auto* b = dynamic_cast<wxButton*>(w); b && b->GetBitmap().IsOk()) need.frame_x += b->GetBitmap().GetWidth() + 4;
      break;
    case ControlKind::GroupBox:
      need.frame_x = 16;
      break;
    default:
      return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  wxCoord width = 0, height = 0;
  wxClientDC dc(w);
  const auto* label = dynamic_cast<TextLabel*>(w);
  dc.SetFont(label ? label->drawn_font() : w->GetFont());
  dc.GetMultiLineTextExtent(text, &width, &height);
  need.width = width;
  need.height = height;
  return need;
}

// A caption wider than the control its template gives it (a text of another
// language, a font wider than the one templates are made for) widens the
// control into the free room beside it: to the right for a left-aligned one,
// to both sides for a button's centred caption; never over another shown
// control of its line, out of the group box around it or out of its window.
void widen_for_caption(NativeDialog& n, int id, wxWindow* w, const ControlState& c, const wxPoint& p,
                       const wxSize& s) {
  const ControlKind kind = c.tmpl.kind;
  if (kind != ControlKind::CheckBox && kind != ControlKind::RadioButton && kind != ControlKind::PushButton &&
      !(kind == ControlKind::Static && dynamic_cast<wxStaticText*>(w) && s.y < 2 * w->GetCharHeight()))
    return;
  const std::optional<CaptionNeed> need = caption_need(c, w);
  if (!need || need->width + need->frame_x <= s.x) return;
  constexpr int kGap = 2, kGroupInset = 3;
  // The window's width as its template gives it (a page's panel may not have
  // its size yet).
  const int window_width = std::max(w->GetParent()->GetClientSize().x, to_px(n, wxSize(n.dialog->layout().rect.cx, 0)).x);
  int left_limit = kGap, right_limit = window_width - kGap;
  const wxRect me(p, s);
  // The neighbours' places as their templates give them, so the room is the
  // same whichever control was placed first.
  for (const auto& [other_id, o] : n.widgets) {
    const ControlState* oc = n.dialog->control(other_id);
    if (other_id == id || !oc || !oc->visible) continue;
    const wxRect r(to_px(n, wxPoint(oc->rect.x, oc->rect.y)),
                   oc->tmpl.kind == ControlKind::DropDownList ? wxSize(to_px(n, wxSize(oc->rect.cx, 0)).x, o->GetSize().y)
                                                              : to_px(n, wxSize(oc->rect.cx, oc->rect.cy)));
    if (oc->tmpl.kind == ControlKind::GroupBox && r.Contains(me)) {
      left_limit = std::max(left_limit, r.x + kGroupInset);
      right_limit = std::min(right_limit, r.GetRight() - kGroupInset);
      continue;
    }
    if (r.GetBottom() < me.y || r.y > me.GetBottom() || r.Contains(me) || me.Contains(r)) continue;
    if (r.x >= me.GetRight()) right_limit = std::min(right_limit, r.x - kGap);
    if (r.GetRight() <= me.x) left_limit = std::max(left_limit, r.GetRight() + 1 + kGap);
  }
  const int extra = need->width + need->frame_x - s.x;
  int left = p.x, right = p.x + s.x;  // right: one past the last pixel
  if (kind == ControlKind::PushButton) {
    const int each = std::min({(extra + 1) / 2, std::max(0, p.x - left_limit), std::max(0, right_limit + 1 - right)});
    left -= each;
    right += each;
  } else {
    right = std::max(right, std::min(p.x + s.x + extra, right_limit + 1));
  }
  if (right - left > s.x) w->SetSize(left, p.y, right - left, s.y);
}

// Every control back at its template's place, then widened for its caption in
// the room the shown controls leave now.
void refit_captions(NativeDialog& n) {
  for (const auto& [id, w] : n.widgets) {
    const ControlState* c = n.dialog->control(id);
    if (!c || c->tmpl.kind == ControlKind::DropDownList) continue;
    const wxPoint p = to_px(n, wxPoint(c->rect.x, c->rect.y));
    const wxSize s = to_px(n, wxSize(c->rect.cx, c->rect.cy));
    if (w->GetPosition() != p || w->GetSize() != s) w->SetSize(p.x, p.y, s.x, s.y);
  }
  for (const auto& [id, w] : n.widgets) {
    const ControlState* c = n.dialog->control(id);
    if (!c) continue;
    widen_for_caption(n, id, w, *c, to_px(n, wxPoint(c->rect.x, c->rect.y)), to_px(n, wxSize(c->rect.cx, c->rect.cy)));
  }
}

}  // namespace

std::optional<WindowUi::TextFit> WindowUi::text_fit(Dialog& dialog, int id) {
  NativeDialog* n = impl_->find(&dialog);
  const ControlState* c = dialog.control(id);
  if (!n || !c || !n->widgets.count(id)) return std::nullopt;
  wxWindow* w = n->widgets[id];
  const std::optional<CaptionNeed> need = caption_need(*c, w);
  if (!need) return std::nullopt;
  const wxSize size = w->GetSize();
  TextFit fit;
  fit.need_width = need->width;
  fit.need_height = need->height;
  fit.room_width = size.x - need->frame_x;
  fit.room_height = size.y - need->frame_y;
  return fit;
}

std::optional<Rect> WindowUi::window_rect(Dialog& dialog) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->top_level) return std::nullopt;
  const wxRect r = n->window->GetScreenRect();
  return Rect{r.x, r.y, r.width, r.height};
}

std::optional<WindowUi::Shown> WindowUi::shown(Dialog& dialog, int id) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->widgets.count(id)) return std::nullopt;
  wxWindow* w = n->widgets[id];
  Shown s;
  s.enabled = w->IsEnabled();
  s.visible = w->IsShown();
  if (auto* t = dynamic_cast<wxTextCtrl*>(w)) {
    wxString text = t->GetValue();
    if (dialog.control(id)->tmpl.style & style::MultiLine) text.Replace("\n", "\r\n");
    s.text = from_wx(text);
  }
  else if (auto* c = dynamic_cast<wxCheckBox*>(w))
    s.check = c->GetValue() ? 1 : 0;
  else if (auto* r = dynamic_cast<wxRadioButton*>(w))
    s.check = r->GetValue() ? 1 : 0;
  else if (auto* lb = dynamic_cast<wxListBox*>(w); lb && lb->HasMultipleSelection()) {
    // A list that takes several selections has no single one to ask for: its
    // first selected entry stands for it.
    wxArrayInt rows;
    s.text = lb->GetSelections(rows) > 0 ? from_wx(lb->GetString(rows[0])) : std::string();
  } else if (auto* l = dynamic_cast<wxControlWithItems*>(w))
    s.text = l->GetSelection() == wxNOT_FOUND ? std::string() : from_wx(l->GetStringSelection());
  else if (auto* sl = dynamic_cast<wxSlider*>(w))
    s.text = std::to_string(sl->GetValue());
  else if (auto* g = dynamic_cast<wxGauge*>(w))
    s.text = std::to_string(g->GetValue());
  else if (auto* lv = dynamic_cast<wxListCtrl*>(w)) {
    long row = lv->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    s.text = row < 0 ? std::string() : from_wx(lv->GetItemText(row));
  } else if (auto* tr = dynamic_cast<wxTreeCtrl*>(w)) {
    wxTreeItemId sel = tr->GetSelection();
    s.text = sel.IsOk() ? from_wx(tr->GetItemText(sel)) : std::string();
  } else if (dynamic_cast<wxStaticText*>(w) && n->shown_texts.count(id))
    s.text = n->shown_texts[id];  // the text before its wrapping
  else
    s.text = from_wx(w->GetLabel());
  if (dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w)) s.text = from_wx(w->GetLabel());
  return s;
}

}  // namespace platform::ui
