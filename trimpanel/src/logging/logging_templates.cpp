// The logging dialog's template (349 x 268 dialog units). Texts are placeholders:
// the dialog sets the language texts when it starts.
#include "logging/logging_templates.h"

#include "logging/logging_resources.h"
#include "platform/ui/dialog.h"

// Builds the logging dialog's layout in a local template and hands it to the template set. A small
// helper appends one control at a time, and the two server groups come from one loop over a table
// of left edges and ids, so that both always have the same layout. The list of log files, its
// buttons, the print-job switches and the closing buttons follow at fixed places.
void AddLoggingTemplates(platform::ui::TemplateSet& templates) {
  using platform::ui::ControlKind;
  namespace st = platform::ui::style;
  platform::ui::DialogTemplate t;
  t.id = IDD_LOGGING;
  t.caption = "Logging";
  t.rect = {0, 0, 349, 268};
  auto add = [&t](int id, ControlKind kind, const char* text, platform::ui::Rect r, UINT style = 0) {
    platform::ui::ControlTemplate c;
    c.id = id;
    c.kind = kind;
    c.text = text;
    c.rect = r;
    c.style = style;
    t.controls.push_back(c);
    // The pointer is good only until the next add, because a growing vector may move its elements.
    // Use it at once, in the same statement.
    return &t.controls.back();
  };
  // The two servers side by side, each with its switch, level and days.
  struct Server {
    int x, group, on, levelLabel, level, daysLabel, days;
  };
  // The left edges 7 and 177 with a group width of 165 leave a gap of 5 between the groups (7 +
  // 165 = 172) and a right margin of 7 (177 + 165 = 342 of 349).
  for (const Server& s : {Server{7, IDC_LOG_SERVER_GROUP, IDC_LOG_SERVER_ON, IDC_LOG_SERVER_LEVEL_LABEL,
                                 IDC_LOG_SERVER_LEVEL, IDC_LOG_SERVER_DAYS_LABEL, IDC_LOG_SERVER_DAYS},
                          Server{177, IDC_LOG_SERVER58_GROUP, IDC_LOG_SERVER58_ON, IDC_LOG_SERVER58_LEVEL_LABEL,
                                 IDC_LOG_SERVER58_LEVEL, IDC_LOG_SERVER58_DAYS_LABEL, IDC_LOG_SERVER58_DAYS}}) {
    add(s.group, ControlKind::GroupBox, "Server", {s.x, 4, 165, 64});
    add(s.on, ControlKind::CheckBox, "Log file", {s.x + 7, 16, 150, 10});
    add(s.levelLabel, ControlKind::Static, "Level:", {s.x + 7, 32, 60, 8});
    add(s.level, ControlKind::DropDownList, "", {s.x + 80, 30, 78, 70});
    add(s.daysLabel, ControlKind::Static, "Days", {s.x + 7, 50, 110, 8});
    // The days take at most three characters, so 999 is the largest number that can be typed.
    add(s.days, ControlKind::Edit, "", {s.x + 120, 48, 38, 12})->limit = 3;
  }
  // As the list is sorted, an entry's index is its place in the sorted order, not the order of
  // adding, and several entries can be selected at once.
  add(IDC_LOG_FILES, ControlKind::ListBox, "", {7, 74, 300, 98}, st::Sorted | st::MultiSelect);
  add(IDC_LOG_REFRESH, ControlKind::PushButton, "", {312, 74, 30, 14});
  add(IDC_LOG_ANALYZE, ControlKind::PushButton, "?", {312, 92, 30, 14});
  add(IDC_LOG_COPY_ALL, ControlKind::PushButton, "Copy all", {7, 176, 72, 14});
  add(IDC_LOG_COPY_SELECTED, ControlKind::PushButton, "Copy", {83, 176, 72, 14});
  add(IDC_LOG_DELETE_ALL, ControlKind::PushButton, "Delete all", {159, 176, 72, 14});
  add(IDC_LOG_DELETE_SELECTED, ControlKind::PushButton, "Delete", {235, 176, 72, 14});
  add(IDC_LOG_JOBS_GROUP, ControlKind::GroupBox, "Print jobs", {7, 194, 245, 58});
  add(IDC_LOG_JOB_DIALOG, ControlKind::CheckBox, "Dialog", {14, 205, 230, 10});
  add(IDC_LOG_JOB_STATISTICS, ControlKind::CheckBox, "Statistics", {14, 216, 230, 10});
  add(IDC_LOG_JOB_NO_SIZE_WARNING, ControlKind::CheckBox, "Warning", {14, 227, 230, 10});
  add(IDC_LOG_JOB_RESUME, ControlKind::CheckBox, "Resume", {14, 238, 230, 10});
  add(IDC_LOG_EXTENDED, ControlKind::CheckBox, "Extended", {7, 255, 245, 10});
  add(platform::ui::IDOK_BUTTON, ControlKind::PushButton, "OK", {256, 198, 88, 14}, st::DefaultButton);
  add(platform::ui::IDCANCEL_BUTTON, ControlKind::PushButton, "Cancel", {256, 216, 88, 14});
  add(IDC_LOG_LABEL_INFO, ControlKind::PushButton, "Forms", {256, 234, 88, 14});
  add(IDC_LOG_ORV_INFO, ControlKind::PushButton, "Info", {256, 252, 88, 14});
  // The template is moved out here, so nothing may be added to it after this.
  templates.add(std::move(t));
}
