// What a user does to a control: the state changes the way the control itself
// would change it, then the handlers run. The windowed back end routes its widget
// events here and tests call these on headless dialogs, so both run one path.
#include <algorithm>

#include "platform/ui/dialog.h"

namespace platform::ui {

namespace {
// Turns user actions into state changes on the dialog's controls and into events for its handlers.
// Most functions first look the control up and refuse with false when it is missing, hidden or
// disabled. Checks, text, selections, focus and slider positions change before the event goes out,
// so handlers read the new state. Typed characters, spin steps, tree selections and label edits go
// the other way round: dispatch runs first, and a false answer stops the change. The result is
// usually what dispatch returned, or true when nothing had to change.
Event make(EventKind kind, int id) {
  Event e;
  e.kind = kind;
  e.id = id;
  return e;
}
}  // namespace

bool Dialog::input_click(int id) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled || !window_enabled_) return false;
  switch (c->tmpl.kind) {
    case ControlKind::CheckBox:
      // Only 1 turns into 0; any other state, not just 0, turns into 1.
      set_check(id, check(id) == 1 ? 0 : 1);
      break;
    case ControlKind::RadioButton:
      // Rewrites the whole group, so the clicked button ends up as the one that is checked.
      for (int other : radio_group_of(id)) set_check(other, other == id ? 1 : 0);
      break;
    default:
      break;
  }
  // A registered Click handler replaces the default action. PropertySheet registers one for
  // Cancel, so a click there reaches press_cancel through dispatch and not on_cancel.
  if (!has_handler(EventKind::Click, id)) {
    if (id == IDOK_BUTTON) {
      on_ok();
      return true;
    }
    if (id == IDCANCEL_BUTTON) {
      on_cancel();
      return true;
    }
  }
  return dispatch(make(EventKind::Click, id));
}

bool Dialog::input_double_click(int id, long item) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled) return false;
  Event e = make(EventKind::DoubleClick, id);
  e.item = item;
  return dispatch(e);
}

bool Dialog::input_right_click(int id, long item, int x, int y) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled) return false;
  Event e = make(EventKind::RightClick, id);
  e.item = item;
  e.x = x;
  e.y = y;
  return dispatch(e);
}

bool Dialog::input_text(int id, const std::string& text) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled || c->tmpl.kind != ControlKind::Edit ||
      (c->tmpl.style & style::ReadOnly))
    return false;
  std::string t = text;
  // The limit counts bytes, and 0 or less means no limit. With a limit of 3, "abcd" becomes "abc";
  // if the control already holds "abc", the next line answers true and no TextChange is sent.
  if (c->limit > 0 && static_cast<int>(t.size()) > c->limit) t.resize(static_cast<size_t>(c->limit));
  if (t == c->text) return true;
  set_text(id, t);
  return dispatch(make(EventKind::TextChange, id));
}

bool Dialog::input_char(int id, char ch) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled || c->tmpl.kind != ControlKind::Edit ||
      (c->tmpl.style & style::ReadOnly))
    return false;
  Event e = make(EventKind::Char, id);
  e.ch = ch;
  if (!dispatch(e)) return false;  // the filter dropped it
  // Backspace comes before the digit and length tests, so it works in Number fields and in full
  // ones. On empty text it counts as accepted but sends no TextChange.
  if (ch == '\b') {
    if (c->text.empty()) return true;
    return input_text(id, c->text.substr(0, c->text.size() - 1));
  }
  if ((c->tmpl.style & style::Number) && !(ch >= '0' && ch <= '9')) return false;
  // Must be refused here: with a limit of 3, "abc" plus "d" would be cut back to "abc" by
  // input_text, which would find no change and answer true for a character that was dropped.
  if (c->limit > 0 && static_cast<int>(c->text.size()) >= c->limit) return false;
  return input_text(id, c->text + ch);
}

bool Dialog::input_key(int id, int vkey) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled) return false;
  Event e = make(EventKind::KeyDown, id);
  e.key = vkey;
  return dispatch(e);
}

bool Dialog::input_focus(int id) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled) return false;
  // Focusing the control that already has the focus succeeds without a second Focus event.
  if (focus_ == id) return true;
  set_focus(id);
  return dispatch(make(EventKind::Focus, id));
}

bool Dialog::input_select(int id, int index) {
  const ControlState* c = control(id);
  // An index of -1 is allowed and stands for no selection.
  if (!c || !c->visible || !c->enabled || index < -1 || index >= count(id)) return false;
  if (c->tmpl.style & style::NoSelect) return false;
  // In a multiple selection cur_sel does not describe all selected rows, so picking the same index
  // again still has to go through.
  if (c->cur_sel == index && !(c->tmpl.style & style::MultiSelect)) return true;
  set_cur_sel(id, index);
  return dispatch(make(EventKind::SelChange, id));
}

// Replaces the whole selection. The indices are collected and checked in a local list first, so
// one bad index leaves the old selection as it was.
bool Dialog::input_select_many(int id, const std::vector<int>& indices) {
  ControlState* c = mutable_control(id);
  if (!c || !c->visible || !c->enabled || !(c->tmpl.style & style::MultiSelect)) return false;
  std::vector<int> s;
  for (int i : indices) {
    if (i < 0 || i >= count(id)) return false;
    s.push_back(i);
  }
  std::sort(s.begin(), s.end());
  s.erase(std::unique(s.begin(), s.end()), s.end());
  // For {4, 1, 4} the selection becomes {1, 4} and cur_sel 4, the highest index. This writes the
  // state directly, without a setter, hence the call to changed below.
  c->selected = s;
  c->cur_sel = s.empty() ? -1 : s.back();
  changed(id);
  return dispatch(make(EventKind::SelChange, id));
}

bool Dialog::input_scroll(int id, int position, int code) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled || c->tmpl.kind != ControlKind::Slider) return false;
  set_pos(id, position);
  Event e = make(EventKind::Scroll, id);
  e.code = code;
  // Read back after set_pos, so handlers get the position the control now holds rather than the
  // one asked for.
  e.pos = pos(id);
  return dispatch(e);
}

bool Dialog::input_spin(int id, int delta) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled || c->tmpl.kind != ControlKind::UpDown) return false;
  Event e = make(EventKind::UpDown, id);
  // The event carries the position before the step together with the delta; handlers see the step
  // as a proposal.
  e.pos = c->pos;
  e.delta = delta;
  if (!dispatch(e)) return false;  // the handler refused the step
  // The range may run backwards. With lo 100 and hi 0, a delta of 1 takes position 40 to 39, and
  // the sorted pair keeps the bounds tests valid.
  int lo = std::min(c->lo, c->hi), hi = std::max(c->lo, c->hi);
  int next = c->pos + (c->lo <= c->hi ? delta : -delta);
  // Wrapping lands on the opposite end and drops the overshoot: in 0 to 10, position 8 plus 5
  // gives 0 with Wrap and 10 without.
  if (next > hi) next = (c->tmpl.style & style::Wrap) ? lo : hi;
  if (next < lo) next = (c->tmpl.style & style::Wrap) ? hi : lo;
  set_pos(id, next);  // also writes the buddy's text
  return true;
}

bool Dialog::input_tree_select(int id, long item) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled || c->tmpl.kind != ControlKind::TreeView) return false;
  // Item 0 means no selection, so it is accepted without a lookup.
  if (item != 0 && !c->tree_item(item)) return false;
  long old = c->tree_selected;
  if (old == item) return true;
  Event e = make(EventKind::TreeSelChanging, id);
  e.old_item = old;
  e.item = item;
  if (!dispatch(e)) return false;
  select_item(id, item);
  // The same event is reused, so both notifications carry the same old and new item. The second
  // answer is ignored because the selection has already moved.
  e.kind = EventKind::TreeSelChanged;
  dispatch(e);
  return true;
}

bool Dialog::input_label_edit(int id, long item, const std::string& text) {
  const ControlState* c = control(id);
  if (!c || !c->visible || !c->enabled || !(c->tmpl.style & style::EditLabels)) return false;
  Event e = make(EventKind::BeginLabelEdit, id);
  e.item = item;
  if (!dispatch(e)) return false;  // vetoed before editing
  return input_label_end(id, item, text);
}

bool Dialog::input_label_end(int id, long item, const std::string& text) {
  ControlState* c = mutable_control(id);
  if (!c || !(c->tmpl.style & style::EditLabels)) return false;
  bool tree = c->tmpl.kind == ControlKind::TreeView;
  // A tree is addressed by item handle, other controls by row index, where the label is the row's
  // first column.
  if (tree ? !c->tree_item(item) : (item < 0 || item >= static_cast<long>(c->rows.size()))) return false;
  Event e = make(EventKind::EndLabelEdit, id);
  e.item = item;
  e.text = text;
  // While handlers run, the event holds the new text and the control still holds the old one.
  if (!dispatch(e)) return false;  // the new text was refused; the old stays
  if (tree)
    c->tree_item(item)->text = text;
  else
    c->rows[static_cast<size_t>(item)][0] = text;
  changed(id);
  return true;
}

bool Dialog::input_close() {
  if (!window_enabled_) return false;
  // A disabled Cancel button blocks closing, but a dialog without one can still be closed. A Click
  // handler on Cancel takes precedence over on_cancel, as in input_click.
  if (const ControlState* cancel = control(IDCANCEL_BUTTON); cancel && !cancel->enabled) return false;
  if (has_handler(EventKind::Click, IDCANCEL_BUTTON)) return dispatch(make(EventKind::Click, IDCANCEL_BUTTON));
  on_cancel();
  return true;
}

bool Dialog::input_form_key(int vkey) {
  if (!window_enabled_) return false;
  // Id 0 addresses the key to the form itself and not to a control.
  Event e = make(EventKind::KeyDown, 0);
  e.key = vkey;
  return dispatch(e);
}

void Dialog::append_window_menu(int id, const std::string& text) {
  if (id == 0)
    window_menu_.separator();
  else
    window_menu_.add(id, text);
}

int Dialog::input_window_menu() {
  if (!window_enabled_) return 0;
  // Built afresh on each call, with Close ahead of the appended entries, so window_menu_ itself
  // never contains Close.
  Menu menu;
  menu.add(kWindowMenuClose, "&Close\tAlt+F4");
  menu.items.insert(menu.items.end(), window_menu_.items.begin(), window_menu_.items.end());
  const int chosen = track_popup_menu(menu, -1, -1);
  // The chosen command is returned even if input_close refuses.
  if (chosen == kWindowMenuClose) input_close();
  return chosen;
}

void Dialog::input_timer(int timer_id) {
  // A tick for an id that is no longer in timers_ is dropped, so a late one reaches no handler.
  if (timers_.count(timer_id)) dispatch(make(EventKind::Timer, timer_id));
}

}  // namespace platform::ui
