// Template lookup and the names of kinds and events for messages and records.
#include "platform/ui/dialog_template.h"

#include <set>

#include "platform/ui/event.h"

namespace platform::ui {

// Finds controls by id within a dialog template and dialog templates by id within a set, and names
// control and event kinds in words. TemplateSet::add refuses a template whose controls share an
// id, so this first-match search has a single candidate in templates that were accepted and left
// unchanged. Lookups return pointers into the stored data, not copies, and null when nothing
// matches.
const ControlTemplate* DialogTemplate::find(int control_id) const {
  for (const auto& c : controls)
    if (c.id == control_id) return &c;
  return nullptr;
}

// Ids 1, 2, 1 are refused at the third control, before the set is touched. A template whose own id
// is already stored replaces the earlier one.
bool TemplateSet::add(DialogTemplate t) {
  std::set<int> ids;
  for (const auto& c : t.controls)
    if (!ids.insert(c.id).second) return false;
  int id = t.id;
  templates_[id] = std::move(t);
  return true;
}

const DialogTemplate* TemplateSet::find(int id) const {
  auto it = templates_.find(id);
  return it == templates_.end() ? nullptr : &it->second;
}

// The switch has no default, which lets compilers warn when a new kind lacks a name. A value
// outside the list falls through to "?".
const char* kind_name(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static: return "static";
    case ControlKind::GroupBox: return "group box";
    case ControlKind::PushButton: return "push button";
    case ControlKind::CheckBox: return "check box";
    case ControlKind::RadioButton: return "radio button";
    case ControlKind::Edit: return "edit";
    case ControlKind::UpDown: return "up-down";
    case ControlKind::Slider: return "slider";
    case ControlKind::DropDownList: return "drop-down list";
    case ControlKind::ListBox: return "list box";
    case ControlKind::ListView: return "list view";
    case ControlKind::TreeView: return "tree view";
    case ControlKind::Picture: return "picture";
    case ControlKind::Progress: return "progress bar";
  }
  return "?";
}

// Built like kind_name: a new event kind needs its own case here, or it shows up as "?".
const char* event_name(EventKind kind) {
  switch (kind) {
    case EventKind::Click: return "click";
    case EventKind::DoubleClick: return "double click";
    case EventKind::RightClick: return "right click";
    case EventKind::TextChange: return "text change";
    case EventKind::SelChange: return "selection change";
    case EventKind::Scroll: return "scroll";
    case EventKind::UpDown: return "up-down";
    case EventKind::Char: return "char";
    case EventKind::KeyDown: return "key down";
    case EventKind::Focus: return "focus";
    case EventKind::PageActive: return "page active";
    case EventKind::TreeSelChanging: return "tree selection changing";
    case EventKind::TreeSelChanged: return "tree selection changed";
    case EventKind::BeginLabelEdit: return "begin label edit";
    case EventKind::EndLabelEdit: return "end label edit";
    case EventKind::Timer: return "timer";
    case EventKind::Message: return "message";
  }
  return "?";
}

}  // namespace platform::ui
