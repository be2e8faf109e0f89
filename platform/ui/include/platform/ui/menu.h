// A popup menu: command ids and texts, separators as id 0.
#pragma once
#include <string>
#include <vector>

namespace platform::ui {

struct MenuItem {
  int id = 0;  // 0: separator
  std::string text;
  bool enabled = true;
  bool checked = false;
};

struct Menu {
  std::vector<MenuItem> items;
  Menu& add(int id, std::string text, bool enabled = true) {
    items.push_back({id, std::move(text), enabled, false});
    return *this;
  }
  Menu& separator() {
    items.push_back({});
    return *this;
  }
};

}  // namespace platform::ui
