// Property sheets: a dialog with tabbed pages, OK, Cancel and Apply. Pages are
// dialogs made from their own templates; a page is created when first shown (or
// all at once with create_all_pages()). "Modified" on any page enables Apply;
// Apply and OK call each created page's on_apply() and stop at the first refusal.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace platform::ui {

inline constexpr int ID_APPLY_NOW = 0x3021;

class PropertyPage : public Dialog {
 public:
  PropertyPage(Ui& ui, int template_id) : Dialog(ui, template_id) {}
  PropertySheet* sheet() const { return sheet_; }
  // Marks the page changed (enables the sheet's Apply button).
  void set_modified(bool modified = true);
  bool modified() const { return modified_; }

  virtual bool on_set_active() { return true; }
  virtual bool on_kill_active() { return true; }
  // Takes the page's values; false keeps the sheet open on this page.
  virtual bool on_apply() { return true; }

 private:
  friend class PropertySheet;
  PropertySheet* sheet_ = nullptr;
  bool modified_ = false;
};

class PropertySheet : public Dialog {
 public:
  PropertySheet(Ui& ui, std::string caption, Dialog* owner = nullptr);
  ~PropertySheet() override;

  // Pages are owned by the caller and must outlive the sheet's window.
  void add_page(PropertyPage& page);
  void remove_page(int index);
  int page_count() const { return static_cast<int>(pages_.size()); }
  PropertyPage& page(int index) const { return *pages_.at(static_cast<size_t>(index)); }
  int page_index(const PropertyPage& page) const;
  void set_start_page(int index) { start_page_ = index; }
  int start_page() const { return start_page_; }
  void set_create_all_pages(bool all) { create_all_ = all; }

  int active_index() const { return active_; }
  PropertyPage* active_page() const;
  // Activates a page (creating it first); false when the current page refuses
  // to be left or the index is out of range.
  bool set_active_page(int index);

  bool apply_enabled() const;
  // The sheet's buttons, as a user presses them.
  bool press_apply();
  void press_ok();
  void press_cancel();

  void on_ok() override { press_ok(); }

  // The tab control with the pages' area; a sheet may hide it and show controls
  // of its own in its place.
  void show_tabs(bool show);
  bool tabs_visible() const { return tabs_visible_; }

  // Room (dialog units) the sheet keeps left of its pages for controls of its own.
  int page_left() const { return page_left_; }
  void set_page_left(int units) { page_left_ = units; }
  PropertySheet* as_sheet() override { return this; }

 protected:
  bool load_layout() override {
    set_layout(make_layout());
    return true;
  }
  bool build_extra() override;
  void destroy_children() override {
    for (PropertyPage* p : pages_) p->destroy();
    active_ = -1;
  }

 private:
  friend class PropertyPage;
  void page_modified();
  DialogTemplate make_layout() const;

  std::string sheet_caption_;
  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  int start_page_ = 0;
  bool create_all_ = false;
  int page_left_ = 0;
  bool tabs_visible_ = true;
};

}  // namespace platform::ui
