// The events a window delivers to its handlers, addressed by control id.
#pragma once
#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace platform::ui {

enum class EventKind {
  Click,            // push button, check box, radio button, clickable picture
  DoubleClick,      // list box, list view, tree view, button
  RightClick,       // list view, tree view: `item` is the row/item hit or -1; `x`, `y`
  TextChange,       // edit after its text changed
  SelChange,        // drop-down list, list box, list view
  Scroll,           // slider: `code` (SB_*) and `pos`
  UpDown,           // up-down: `delta`; handler may refuse (returns false)
  Char,             // edit: character pre-filter `ch`; false drops it
  KeyDown,          // virtual key `key`
  Focus,            // control got the focus
  PageActive,       // property page became active (id 0)
  TreeSelChanging,  // tree view: `old_item` -> `item`; false keeps the old one
  TreeSelChanged,   // tree view: `old_item` -> `item`
  BeginLabelEdit,   // list view/tree view: `item`; false vetoes the edit
  EndLabelEdit,     // list view/tree view: `item`, `text`; false refuses the text
  Timer,            // id is the timer id
  Message,          // posted message: `message`, `wparam`, `lparam` (id 0)
};

const char* event_name(EventKind kind);

// Scroll codes as the handlers read them.
inline constexpr int SB_LINEUP = 0;
inline constexpr int SB_LINEDOWN = 1;
inline constexpr int SB_PAGEUP = 2;
inline constexpr int SB_PAGEDOWN = 3;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_ENDSCROLL = 8;

struct Event {
  EventKind kind = EventKind::Click;
  int id = 0;
  int code = 0;
  int pos = 0;
  int delta = 0;
  int key = 0;
  char ch = 0;
  long item = -1;
  long old_item = -1;
  // RightClick: the screen point clicked; -1, -1 when the menu key asked for it.
  int x = -1;
  int y = -1;
  std::string text;
  UINT message = 0;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
};

}  // namespace platform::ui
