/*
 * Builds the templates of a dialog and two property pages, and connects control events to handlers
 * that change other controls. The dialog's constructor only registers handlers; on_init_dialog
 * later fills the controls and stores the tree item ids that a handler compares against. Handlers
 * read the current control state when they run, so one event can decide what the next may do:
 * checking kVerbose enables kCount, and only then does the spin step it.
 */
#include "sample_dialog.h"

namespace sample {

TemplateSet templates() {
  using K = ControlKind;
  TemplateSet set;
  DialogTemplate d;
  d.id = kDialog;
  d.caption = "Sample";
  d.rect = {0, 0, 252, 196};
  // The settings here must agree with the handlers. kCount starts disabled because kVerbose starts
  // clear, and its "1" matches the spin's first position. kCountSpin names kCount as its buddy,
  // and the caption of kLogo is the number of its image.
  d.controls = {
      {kStatus, K::Static, "Ready", {7, 7, 120, 8}},
      {kName, K::Edit, "", {50, 18, 80, 12}, 0, true, true, false, 0, 8},
      {kGroup, K::GroupBox, "Mode", {7, 34, 120, 36}},
      {kSerial, K::RadioButton, "Serial", {14, 44, 50, 10}, 0, true, true, true},
      {kNetwork, K::RadioButton, "Network", {14, 56, 50, 10}},
      {kVerbose, K::CheckBox, "Verbose", {140, 20, 60, 10}},
      {kCount, K::Edit, "1", {140, 36, 40, 12}, style::Number, true, false, true},
      {kCountSpin, K::UpDown, "", {181, 36, 11, 12}, style::Wrap, true, true, false, kCount},
      {kLevel, K::Slider, "", {7, 74, 120, 16}},
      {kSpeed, K::DropDownList, "", {140, 74, 80, 60}, style::Sorted},
      {kPorts, K::ListBox, "", {7, 94, 80, 48}, style::Sorted | style::MultiSelect},
      {kForms, K::ListView, "", {92, 94, 100, 48}, style::Report | style::EditLabels},
      {kTree, K::TreeView, "", {7, 146, 120, 44}, style::EditLabels},
      {kLogo, K::Picture, "200", {220, 7, 20, 20}},
      {kMore, K::PushButton, "More", {140, 176, 50, 14}},
      {IDOK_BUTTON, K::PushButton, "OK", {196, 158, 50, 14}, style::DefaultButton},
      {IDCANCEL_BUTTON, K::PushButton, "Cancel", {196, 176, 50, 14}},
  };
  set.add(d);
  set.add({kGeneralPage, "General", {0, 0, 212, 100},
           {{kPageName, K::Edit, "", {7, 7, 120, 12}}, {kPageFlag, K::CheckBox, "Enabled", {7, 24, 80, 10}}}});
  set.add({kAdvancedPage, "Advanced", {0, 0, 212, 100}, {{kPageLevel, K::Slider, "", {7, 7, 120, 16}}}});
  return set;
}

SampleDialog::SampleDialog(Ui& ui) : Dialog(ui, kDialog) {
  // Writes the event name and control id, such as "click 1005". Handlers capture this lambda by
  // value, since the local variable is gone once the constructor returns.
  auto note = [this](const Event& e) { log.push_back(std::string(event_name(e.kind)) + " " + std::to_string(e.id)); };
  on(EventKind::Click, kVerbose, [this, note](const Event& e) {
    note(e);
    // The check box already has its new state when the click arrives, so a second click disables
    // the count again.
    enable(kCount, check(kVerbose) == 1);
  });
  // Both buttons share one handler that asks which is checked, counted from kSerial: 0 is Serial,
  // and any other answer shows Network.
  for (int radio : {kSerial, kNetwork})
    on(EventKind::Click, radio, [this] { set_text(kStatus, radio_index(kSerial, kNetwork) == 0 ? "Serial" : "Network"); });
  // Runs on each change, so clearing the name disables OK again.
  on(EventKind::TextChange, kName, [this] { enable(IDOK_BUTTON, !text(kName).empty()); });
  // Concerns typed characters only: a text set as a whole keeps its spaces, as "a  b" does in the
  // script test.
  on(EventKind::Char, kName, [](const Event& e) { return e.ch != ' '; });
  on(EventKind::Focus, kName, note);
  // The count steps only while it can be edited.
  on(EventKind::UpDown, kCountSpin, [this](const Event&) { return enabled(kCount); });
  on(EventKind::Scroll, kLevel, [this](const Event& e) {
    // Positions reported before the scroll ends leave the status alone.
    if (e.code == SB_ENDSCROLL) set_text(kStatus, "Level " + std::to_string(e.pos));
  });
  on(EventKind::SelChange, kSpeed, [this] { set_text(kStatus, text(kSpeed)); });
  on(EventKind::SelChange, kPorts,
     [this] { set_text(kStatus, std::to_string(selected_items(kPorts).size()) + " ports"); });
  on(EventKind::DoubleClick, kPorts, note);
  on(EventKind::BeginLabelEdit, kForms, [](const Event& e) { return e.item != 0; });  // row 0 is fixed
  on(EventKind::EndLabelEdit, kForms, [](const Event& e) { return !e.text.empty(); });
  on(EventKind::KeyDown, kForms, [this](const Event& e) {
    // A negative selection means that no row is selected, so there is nothing to delete.
    if (e.key != VK_DELETE || cur_sel(kForms) < 0) return;
    delete_row(kForms, cur_sel(kForms));
  });
  // Reads the member at the time of the event, because the item gets its id only in
  // on_init_dialog, after this handler is registered.
  on(EventKind::TreeSelChanging, kTree, [this](const Event& e) { return e.item != locked; });
  on(EventKind::TreeSelChanged, kTree, [this](const Event& e) {
    set_text(kStatus, tree_item(kTree, e.item)->text + " after " + std::to_string(e.old_item));
  });
  on(EventKind::RightClick, kTree, note);
  on(EventKind::Click, kLogo, [this] {
    set_text(kStatus, message_box("Show details?", "Notice", platform::MB_YESNO | platform::MB_ICONQUESTION) ==
                              platform::IDYES
                          ? "details"
                          : "no details");
  });
  on(EventKind::Click, kMore, [this] {
    int cmd = track_popup_menu(Menu().add(kMenuCopy, "Copy").separator().add(kMenuPaste, "Paste"), 0, 0);
    set_text(kStatus, "command " + std::to_string(cmd));
  });
  on(EventKind::Timer, kTimer, [this] { ++ticks; });
  on(EventKind::Message, kStatusMessage,
     [this](const Event& e) { set_text(kStatus, "message " + std::to_string(e.wparam)); });
}

bool SampleDialog::on_init_dialog() {
  check_radio(kSerial, kNetwork, kSerial);
  // The range comes before the position, so that 1 is set within 1 to 8.
  set_range(kCountSpin, 1, 8);
  set_pos(kCountSpin, 1);
  set_range(kLevel, 0, 10);
  // Both lists are sorted, so an index need not follow the order of adding; find an entry by its
  // text.
  for (const char* s : {"9600", "19200", "38400"}) add_string(kSpeed, s);
  for (const char* s : {"COM3", "COM1", "COM2"}) add_string(kPorts, s);
  insert_column(kForms, 0, "Form");
  insert_column(kForms, 1, "Size");
  // Inserting at the row count appends, which makes Letter row 0, the one whose label cannot be
  // edited. The returned row index then places the text in column 1.
  for (const char* s : {"Letter", "A4", "Label"}) set_item_text(kForms, insert_row(kForms, row_count(kForms), s), 1, "x");
  // Tree items name their image by its place in this list: 0 is image 300 and 1 is image 301.
  set_image_list(kTree, {300, 301});
  // Parent 0 puts the item at the top level. The returned id is then the parent of the next two.
  root = insert_item(kTree, 0, "Printers", 0);
  locked = insert_item(kTree, root, "Locked", 1);
  leaf = insert_item(kTree, root, "Lumo 1", 1);
  expand(kTree, root);
  // The name is still empty here. The TextChange handler of kName enables OK later.
  enable(IDOK_BUTTON, false);
  set_timer(kTimer, 1000);
  return true;
}

GeneralPage::GeneralPage(Ui& ui) : PropertyPage(ui, kGeneralPage) {
  on(EventKind::TextChange, kPageName, [this] { set_modified(); });
  on(EventKind::Click, kPageFlag, [this] { set_modified(); });
}

bool GeneralPage::on_apply() {
  // An empty name is refused before the assignment, so `applied` keeps the last accepted value.
  if (text(kPageName).empty()) {
    message_box("A name is needed.", "General", platform::MB_OK | platform::MB_ICONERROR);
    return false;
  }
  applied = text(kPageName);
  return true;
}

}  // namespace sample
