// Dialog templates by number: caption, size in dialog units and the controls
// in tab order. A TemplateSet is the program's resource table; a window is made
// from one of its entries.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/picture.h"

namespace platform::ui {

struct DialogTemplate {
  int id = 0;
  std::string caption;
  Rect rect;  // dialog units; x and y are ignored for a top-level dialog
  std::vector<ControlTemplate> controls;
  // Places and sizes (the dialog's and its controls') in screen pixels instead
  // of dialog units: a form designed in pixels (or twips turned into pixels).
  bool pixel_units = false;
  // A window without frame or title bar.
  bool borderless = false;
  // The window's own colour; the system's dialog colour without one.
  std::optional<Rgb> background = std::nullopt;
  // The form sees every key before its controls (input_form_key).
  bool key_preview = false;
  // The window's icon, by image number (0: the system's).
  int icon = 0;
  // A top-level dialog opens centred on its owner, or on the screen without one.
  bool centred = false;

  const ControlTemplate* find(int control_id) const;
};

class TemplateSet {
 public:
  // Adds or replaces the template with t.id. A template with two controls of one
  // id is refused (false): addressing by id would be ambiguous.
  bool add(DialogTemplate t);
  const DialogTemplate* find(int id) const;
  // The program's images by number (picture controls, tree image lists).
  void add_image(int number, RgbImage image) { images_[number] = std::move(image); }
  const RgbImage* find_image(int number) const {
    auto it = images_.find(number);
    return it == images_.end() ? nullptr : &it->second;
  }

 private:
  std::map<int, DialogTemplate> templates_;
  std::map<int, RgbImage> images_;
};

}  // namespace platform::ui
