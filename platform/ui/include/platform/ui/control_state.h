// The state of one control as the program sees it. Both back ends keep this as
// the truth: the headless one shows nothing more, the windowed one mirrors it into
// its widgets and writes user changes back before the handlers run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace platform::ui {

// A tree item; handles start at 1, 0 is "none" and also the root's parent.
struct TreeItem {
  long handle = 0;
  long parent = 0;
  std::string text;
  int image = 0;
  std::uintptr_t value = 0;
  bool expanded = false;
};

struct ControlState {
  ControlTemplate tmpl;  // id, kind, style, buddy as made
  std::string text;
  Rect rect;  // dialog units; moves change it
  bool visible = true;
  bool enabled = true;
  int check = 0;  // 0, 1, 2 (indeterminate)
  int limit = 0;
  int image = 0;  // picture, icon button
  // drop-down list, list box, list view rows: the selection
  std::vector<std::string> items;
  int cur_sel = -1;
  std::vector<int> selected;  // list box with MultiSelect, ascending
  // slider, up-down
  int lo = 0;
  int hi = 100;
  int pos = 0;
  // list view
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
  // tree view
  std::vector<TreeItem> tree;  // in display order among siblings
  long tree_selected = 0;
  long next_handle = 1;
  std::vector<int> image_list;  // tree view: image numbers by index

  const TreeItem* tree_item(long handle) const;
  TreeItem* tree_item(long handle);
};

}  // namespace platform::ui
