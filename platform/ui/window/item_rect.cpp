// Where a tree item or list-view row is on the screen (for a context menu opened
// from the keyboard).
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include "window/native_dialog.h"

namespace platform::ui {

std::optional<Rect> WindowUi::item_rect(Dialog& dialog, int id, long item) {
  NativeDialog* n = impl_->find(&dialog);
  if (!n || !n->widgets.count(id)) return std::nullopt;
  wxWindow* w = n->widgets[id];
  wxRect r;
  if (auto* tree = dynamic_cast<wxTreeCtrl*>(w)) {
    auto ids = n->tree_ids.find(id);
    if (ids == n->tree_ids.end() || !ids->second.count(item)) return std::nullopt;
    if (!tree->GetBoundingRect(ids->second[item], r, true)) return std::nullopt;
  } else if (auto* list = dynamic_cast<wxListCtrl*>(w)) {
    if (item < 0 || item >= list->GetItemCount() || !list->GetItemRect(item, r)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  const wxPoint p = w->ClientToScreen(r.GetTopLeft());
  return Rect{p.x, p.y, r.width, r.height};
}

}  // namespace platform::ui
