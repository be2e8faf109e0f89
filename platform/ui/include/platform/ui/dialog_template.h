// Dialog templates by number: caption, size in dialog units and the controls
// in tab order. A TemplateSet is the program's resource table; a window is made
// from one of its entries.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

struct DialogTemplate {
  int id = 0;
  std::string caption;
  Rect rect;  // dialog units; x and y are ignored for a top-level dialog
  std::vector<ControlTemplate> controls;

  const ControlTemplate* find(int control_id) const;
};

class TemplateSet {
 public:
  // Adds or replaces the template with t.id. A template with two controls of one
  // id is refused (false): addressing by id would be ambiguous.
  bool add(DialogTemplate t);
  const DialogTemplate* find(int id) const;

 private:
  std::map<int, DialogTemplate> templates_;
};

}  // namespace platform::ui
