// The controls a dialog template holds: their kinds, style flags, rectangles in
// dialog units and the template entry for one control. Nothing here names a
// toolkit; both back ends read the same template.
#pragma once
#include <optional>
#include <string>

#include "platform/ui/picture.h"
#include "platform/wintypes.h"

namespace platform::ui {

enum class ControlKind {
  Static,
  GroupBox,
  PushButton,
  CheckBox,
  RadioButton,
  Edit,
  UpDown,
  Slider,
  DropDownList,
  ListBox,
  ListView,
  TreeView,
  Picture,
  Progress,  // progress bar: range lo..hi, position pos; no user input
};

const char* kind_name(ControlKind kind);

// Style flags; one set for every kind, each meaningful for the kinds named.
namespace style {
inline constexpr UINT Sorted = 0x1;        // drop-down list, list box
inline constexpr UINT MultiSelect = 0x2;   // list box (extended selection)
inline constexpr UINT Report = 0x4;        // list view
inline constexpr UINT Wrap = 0x8;          // up-down: past the end goes round
inline constexpr UINT OwnerDraw = 0x10;    // push button, static
inline constexpr UINT ReadOnly = 0x20;     // edit
inline constexpr UINT DefaultButton = 0x40;
inline constexpr UINT EditLabels = 0x80;   // list view, tree view: in-place edit
inline constexpr UINT Number = 0x100;      // edit: digits only
inline constexpr UINT Password = 0x200;    // edit
inline constexpr UINT Vertical = 0x400;    // slider
inline constexpr UINT NoBuddyInt = 0x800;  // up-down: leaves its buddy's text to the program
inline constexpr UINT Border = 0x1000;     // static: a single-line frame
inline constexpr UINT Centre = 0x2000;     // static: centred text
inline constexpr UINT Underline = 0x4000;  // static: underlined text
inline constexpr UINT HandPointer = 0x8000;  // static, picture: the hand pointer over it
inline constexpr UINT MultiLine = 0x10000;   // edit: several lines (CR LF ends a line), both scroll bars
inline constexpr UINT Etched = 0x20000;      // static: an etched frame, a line when it is one unit thin
inline constexpr UINT Right = 0x40000;       // static: right-aligned text
inline constexpr UINT NoSelect = 0x80000;    // list box: shows its lines, none can be selected
}  // namespace style

// A rectangle: position and size (dialog units in templates, pixels on screen).
struct Rect {
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct ControlTemplate {
  int id = 0;
  ControlKind kind = ControlKind::Static;
  std::string text;  // caption; for a picture the image number as decimal text
  Rect rect;         // dialog units
  UINT style = 0;
  bool visible = true;
  bool enabled = true;
  bool group = false;  // starts a radio group (and ends the one before)
  int buddy = 0;       // up-down: the edit it drives (0: none)
  int limit = 0;       // edit: maximum length (0: none)
  // Static: its own colours (the dialog's without them; a static without a
  // back colour shows what lies behind it) and font height in points (0: the
  // dialog's font).
  std::optional<Rgb> text_colour = std::nullopt;
  std::optional<Rgb> back_colour = std::nullopt;
  double font_points = 0;
  // Static, edit: the font family by name (empty: the dialog's); a family the
  // machine lacks is replaced by the nearest one it has.
  std::string font_face = {};
};

}  // namespace platform::ui
