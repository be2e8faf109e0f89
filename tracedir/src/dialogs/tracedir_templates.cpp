// The dialog templates of the log folder tool (see tracedir_templates.h).
#include "dialogs/tracedir_templates.h"

#include "dialogs/folder_picture.h"
#include "platform/ui/dialog.h"

namespace tracedir {

namespace {

// Labels nobody addresses.
constexpr int kLabel1 = 2001, kLabel2 = 2002, kLabel3 = 2003, kLabel4 = 2004, kLabel5 = 2005;

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::TemplateSet;
namespace style = platform::ui::style;

// Rectangles hold left, top, width and height: the button column starts at 190 and is 130 wide, so
// it ends at 320, ten units inside the dialog's width of 330.
DialogTemplate tracedirDialog() {
  using K = ControlKind;
  DialogTemplate d;
  // The same id is passed to the base class by the CTracedirDlg constructor, which ties the class
  // to this template.
  d.id = kTracedirDialog;
  d.caption = kProgramTitle;
  d.rect = {0, 0, 330, 190};
  d.background = platform::ui::Rgb{255, 255, 255};
  // The picture control carries its image id as decimal text. The three edits are read-only
  // because the dialog fills them from the registry and its handlers read the folder back from
  // kFolderEdit. The sorted list orders products by name, so code must not take a list index for a
  // registry index.
  d.controls = {
      {kSidePicture, K::Picture, std::to_string(kSideBitmap), {0, 0, 50, 190}},
      {kLabel1, K::Static, "Products found in registry:", {60, 7, 120, 8}},
      {kProductList, K::ListBox, "", {60, 18, 120, 70}, style::Sorted},
      {kLabel2, K::Static, "Product:", {60, 94, 120, 8}},
      {kProductEdit, K::Edit, "", {60, 104, 260, 12}, style::ReadOnly},
      {kLabel3, K::Static, "Valuepath in registry:", {60, 120, 120, 8}},
      {kValuePathEdit, K::Edit, "", {60, 130, 260, 12}, style::ReadOnly},
      {kLabel4, K::Static, "Value / Assigned folder for logfiles:", {60, 146, 160, 8}},
      {kFolderEdit, K::Edit, "", {60, 156, 260, 12}, style::ReadOnly},
      {kResetDefaultButton, K::PushButton, "Reset to default log path", {190, 18, 130, 14}},
      {kSetCustomButton, K::PushButton, "Set custom log path", {190, 36, 130, 14}},
      {kDeleteLogsButton, K::PushButton, "Delete logfiles...", {190, 54, 130, 14}},
      {kOpenFolderButton, K::PushButton, "Open Folder", {190, 72, 130, 14}, style::OwnerDraw},
      {platform::ui::IDOK_BUTTON, K::PushButton, "Close", {270, 172, 50, 14}, style::DefaultButton},
      {platform::ui::IDCANCEL_BUTTON, K::PushButton, "Cancel", {214, 172, 50, 14}, 0, false},
  };
  return d;
}

// Uses the kLabel ids again; this does not clash, because an id only has to be unique within one
// dialog. Controls with empty text here get no wording from the template.
DialogTemplate deleteLogDialog() {
  using K = ControlKind;
  DialogTemplate d;
  d.id = kDeleteLogDialog;
  d.rect = {0, 0, 260, 170};
  d.controls = {
      {kWarningIcon, K::Picture, "", {7, 7, 20, 20}},
      {kLabel1, K::Static, "Files in the log path will be deleted!\nDo you want to continue?", {34, 7, 200, 18}},
      {kLabel2, K::Static, "Application:", {7, 34, 50, 8}},
      {kApplicationText, K::Static, "", {60, 34, 190, 8}},
      {kLabel3, K::Static, "Logpath:", {7, 46, 50, 8}},
      {kLogPathText, K::Static, "", {60, 46, 190, 8}},
      {kLabel4, K::GroupBox, "Delete files", {7, 60, 246, 66}},
      {kAgeText, K::Static, "Delete files older than", {14, 72, 100, 8}},
      {kDatePicker, K::Edit, "", {120, 70, 70, 12}, 0, true, true, false, 0, 10},
      {kDateSpin, K::UpDown, "", {191, 70, 11, 12}},
      {kLabel5, K::Static, "with extension", {14, 90, 100, 8}},
      {kExtensionEdit, K::Edit, "", {120, 88, 126, 12}},
      {kRecycleCheck, K::CheckBox, "Use recycle bin", {14, 108, 100, 10}},
      {platform::ui::IDOK_BUTTON, K::PushButton, "OK", {146, 148, 50, 14}, style::DefaultButton},
      {platform::ui::IDCANCEL_BUTTON, K::PushButton, "Abbrechen", {203, 148, 50, 14}},
  };
  return d;
}

}  // namespace

const TemplateSet& TracedirTemplates() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers. Initialisation of a local static is thread-safe in C++.
  static const TemplateSet set = [] {
    TemplateSet s;
    s.add(tracedirDialog());
    s.add(deleteLogDialog());
    // These image ids have to match those CTracedirDlg passes to set_image, and the side picture's
    // id also appears as text in its control.
    s.add_image(kOpenFolderBitmap, OpenFolderPicture());
    s.add_image(kSideBitmap, SidePicture());
    return s;
  }();
  return set;
}

}  // namespace tracedir
