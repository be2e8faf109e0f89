// The printer dialogs' templates (dialog units).
#include "printui_templates.h"

#include "platform/ui/dialog.h"

namespace printui {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
namespace style = platform::ui::style;
using platform::ui::IDCANCEL_BUTTON;
using platform::ui::IDOK_BUTTON;

// Labels nobody addresses.
constexpr int kLabel1 = 2001, kLabel2 = 2002, kLabel3 = 2003, kLabel4 = 2004;

// Rectangles are left, top, width and height. The margin is 7 units: the Close button ends at 263
// + 60 = 323 of 330 across and at 155 + 14 = 169 of 176 down. Keep this when a control is moved.
// The three job buttons depend on the selected row, and QueueDialog::UpdateButtons switches them.
DialogTemplate queueDialog() {
  using K = ControlKind;
  DialogTemplate d;
  d.id = kQueueDialog;
  d.caption = "Print queue";  // the printer and its state once read
  d.rect = {0, 0, 330, 176};
  d.controls = {
      {kQueueState, K::Static, "", {7, 7, 316, 8}},
      {kJobList, K::ListView, "", {7, 19, 316, 128}, style::Report},
      {kPauseJob, K::PushButton, "Pause", {7, 155, 60, 14}, 0, true, false},
      {kResumeJob, K::PushButton, "Resume", {72, 155, 60, 14}, 0, true, false},
      {kCancelJob, K::PushButton, "Cancel job", {137, 155, 60, 14}, 0, true, false},
      {IDCANCEL_BUTTON, K::PushButton, "Close", {263, 155, 60, 14}, style::DefaultButton},
  };
  return d;
}

// Rows are 16 units apart, with tops at 7, 23, 39 and 55; each label sits 2 units lower to line up
// with the text in its field. The edits are read-only because the dialog shows facts and changes
// none. The name field also takes the message when the printer cannot be read.
DialogTemplate propertiesDialog() {
  using K = ControlKind;
  DialogTemplate d;
  d.id = kPropertiesDialog;
  d.caption = "Printer properties";
  d.rect = {0, 0, 260, 182};
  d.controls = {
      {kLabel1, K::Static, "Name:", {7, 9, 48, 8}},
      {kPrinterName, K::Edit, "", {58, 7, 195, 12}, style::ReadOnly},
      {kLabel2, K::Static, "Driver:", {7, 25, 48, 8}},
      {kDriverName, K::Edit, "", {58, 23, 195, 12}, style::ReadOnly},
      {kLabel3, K::Static, "Port:", {7, 41, 48, 8}},
      {kPortName, K::Edit, "", {58, 39, 195, 12}, style::ReadOnly},
      {kLabel4, K::Static, "Forms:", {7, 57, 48, 8}},
      {kFormList, K::ListBox, "", {58, 55, 195, 100}},
      {IDCANCEL_BUTTON, K::PushButton, "Close", {203, 161, 50, 14}, style::DefaultButton},
  };
  return d;
}

// The drop-down heights of 80 include the opened list, which is why they reach over the rows
// below. As the choices are sorted, the entry AddPrinterDialog preselects is the first by name,
// not the first the spooler reported. The label ids are shared with the properties dialog, since
// an id has to be unique only within its own dialog.
DialogTemplate addPrinterDialog() {
  using K = ControlKind;
  DialogTemplate d;
  d.id = kAddPrinterDialog;
  d.caption = "Add printer";
  d.rect = {0, 0, 260, 86};
  d.controls = {
      {kLabel1, K::Static, "Printer name:", {7, 9, 66, 8}},
      {kNewPrinterName, K::Edit, "", {76, 7, 177, 12}, 0, true, true, false, 0, 220},
      {kLabel2, K::Static, "Port:", {7, 27, 66, 8}},
      {kPortChoice, K::DropDownList, "", {76, 25, 177, 80}, style::Sorted},
      {kLabel3, K::Static, "Driver:", {7, 45, 66, 8}},
      {kDriverChoice, K::DropDownList, "", {76, 43, 177, 80}, style::Sorted},
      {IDOK_BUTTON, K::PushButton, "Add", {146, 65, 50, 14}, style::DefaultButton},
      {IDCANCEL_BUTTON, K::PushButton, "Cancel", {203, 65, 50, 14}},
  };
  return d;
}

}  // namespace

// Built at the first call and kept until the program ends, so the reference may be held. A new
// dialog has to be added here to be found by its id.
const platform::ui::TemplateSet& Templates() {
  static const platform::ui::TemplateSet set = [] {
    platform::ui::TemplateSet s;
    s.add(queueDialog());
    s.add(propertiesDialog());
    s.add(addPrinterDialog());
    return s;
  }();
  return set;
}

}  // namespace printui
