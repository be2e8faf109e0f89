// Property sheets: page activation, the modified flag and Apply/OK/Cancel.
#include "platform/ui/property_sheet.h"

#include <algorithm>

namespace platform::ui {

// Runs a sheet of pages that it points to but does not own, each linked back through sheet_. A
// page reports edits with set_modified, and the sheet keeps Apply enabled while at least one page
// is modified. Switching pages asks the old page first, then creates the new one if needed, makes
// it active and tells it. OK applies the pages and closes only if none refuses.
void PropertyPage::set_modified(bool modified) {
  modified_ = modified;
  if (sheet_) sheet_->page_modified();
}

PropertySheet::PropertySheet(Ui& ui, std::string caption, Dialog* owner)
    : Dialog(ui, 0, owner), sheet_caption_(std::move(caption)) {
  // With these handlers, clicks on Apply and Cancel go through dispatch. OK gets no handler here,
  // so input_click sends it to on_ok.
  on(EventKind::Click, ID_APPLY_NOW, [this] { press_apply(); });
  on(EventKind::Click, IDCANCEL_BUTTON, [this] { press_cancel(); });
}

PropertySheet::~PropertySheet() {
  destroy();
  // Pages may outlive the sheet, and set_modified would otherwise call into a destroyed one. They
  // must still exist at this point.
  for (PropertyPage* p : pages_) p->sheet_ = nullptr;
}

void PropertySheet::add_page(PropertyPage& page) {
  page.sheet_ = this;
  pages_.push_back(&page);
}

void PropertySheet::remove_page(int index) {
  if (index < 0 || index >= page_count()) return;
  PropertyPage* p = pages_[static_cast<size_t>(index)];
  p->destroy();
  p->sheet_ = nullptr;
  pages_.erase(pages_.begin() + index);
  if (active_ == index) {
    // Cleared first so that set_active_page neither asks the removed page for permission nor takes
    // an equal index as already active. Removing page 2 of pages 0 to 2 activates page 1.
    active_ = -1;
    if (created() && !pages_.empty()) set_active_page(std::min(index, page_count() - 1));
  } else if (active_ > index) {
    // The active page stays the same but moves down one place: with page 2 active, removing page 0
    // makes it 1.
    --active_;
  }
  changed(0);
}

int PropertySheet::page_index(const PropertyPage& page) const {
  auto it = std::find(pages_.begin(), pages_.end(), &page);
  return it == pages_.end() ? -1 : static_cast<int>(it - pages_.begin());
}

PropertyPage* PropertySheet::active_page() const {
  return active_ >= 0 ? pages_[static_cast<size_t>(active_)] : nullptr;
}

DialogTemplate PropertySheet::make_layout() const {
  // The page area is as large as the largest page; the buttons sit below it,
  // right-aligned, as a normal desktop sheet has them.
  int w = 212, h = 120;
  for (PropertyPage* p : pages_)
    if (const DialogTemplate* t = ui().templates().find(p->template_id())) {
      w = std::max(w, t->rect.cx);
      h = std::max(h, t->rect.cy);
    }
  DialogTemplate t;
  t.caption = sheet_caption_;
  t.rect = {0, 0, w + 14, h + 48};
  // At the minimum 212 by 120, y is 146 and Apply starts at 169, Cancel at 115 and OK at 61.
  int y = h + 26, x = w + 14 - 7 - 50;
  t.controls.push_back({ID_APPLY_NOW, ControlKind::PushButton, "&Apply", {x, y, 50, 14}, 0, true, false});
  t.controls.push_back({IDCANCEL_BUTTON, ControlKind::PushButton, "Cancel", {x - 54, y, 50, 14}});
  t.controls.push_back({IDOK_BUTTON, ControlKind::PushButton, "OK", {x - 108, y, 50, 14}, style::DefaultButton});
  return t;
}

bool PropertySheet::build_extra() {
  if (pages_.empty()) return false;
  if (create_all_)
    for (PropertyPage* p : pages_)
      if (!p->create()) return false;
  // With no active page, set_active_page runs the full activation and asks no old page.
  active_ = -1;
  int start = (start_page_ >= 0 && start_page_ < page_count()) ? start_page_ : 0;
  return set_active_page(start);
}

bool PropertySheet::set_active_page(int index) {
  if (index < 0 || index >= page_count()) return false;
  if (index == active_) return true;
  if (PropertyPage* old = active_page(); old && !old->on_kill_active()) return false;
  PropertyPage* p = pages_[static_cast<size_t>(index)];
  // Created before active_ changes, so a failed creation leaves the index on the old page.
  if (!p->created() && !p->create()) return false;
  active_ = index;
  changed(0);
  Event e;
  e.kind = EventKind::PageActive;
  p->dispatch(e);
  p->on_set_active();
  return true;
}

void PropertySheet::show_tabs(bool show) {
  tabs_visible_ = show;
  changed(0);
}

void PropertySheet::page_modified() {
  enable(ID_APPLY_NOW, apply_enabled());
}

bool PropertySheet::apply_enabled() const {
  return std::any_of(pages_.begin(), pages_.end(), [](PropertyPage* p) { return p->modified(); });
}

bool PropertySheet::press_apply() {
  for (size_t i = 0; i < pages_.size(); ++i) {
    PropertyPage* p = pages_[i];
    // A page never created is skipped; created pages are applied whether modified or not.
    if (!p->created()) continue;
    if (!p->on_apply()) {
      set_active_page(static_cast<int>(i));
      return false;
    }
    // Set directly rather than through set_modified, so the Apply button is updated once, after
    // the loop.
    p->modified_ = false;
  }
  page_modified();
  return true;
}

void PropertySheet::press_ok() {
  // The active page can keep the sheet open before any page is applied.
  if (PropertyPage* p = active_page(); p && !p->on_kill_active()) return;
  if (press_apply()) end_dialog(IDOK_BUTTON);
}

void PropertySheet::press_cancel() { end_dialog(IDCANCEL_BUTTON); }

}  // namespace platform::ui
