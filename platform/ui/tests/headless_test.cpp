/*
 * Exercises dialogs, property sheets and their controls without a display: a test feeds input
 * through the input_ calls and compares the state that results. Modal runs, message boxes, menus
 * and folder choosers take answers that the test queued on the HeadlessUi beforehand, and the back
 * end records boxes, menus and folder requests for later checks. Under the shared fixture a
 * request without an answer fails the test through the failure hook. The dialogs, pages and
 * control numbers come from sample_dialog.h, so many expected texts depend on the handlers there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/notifier.h"
#include "platform/ui/headless_ui.h"
#include "platform/ui/ui_notifier.h"
#include "sample_dialog.h"

using namespace platform::ui;
using namespace sample;

namespace {

// A headless back end whose unanswered boxes and dialogs fail the test.
struct HeadlessFixture : ::testing::Test {
  // Must stay declared before ui, which is built from it: members are constructed in declaration
  // order.
  TemplateSet set = templates();
  HeadlessUi ui{set};
  HeadlessFixture() {
    ui.set_failure_hook([](const std::string& what) { ADD_FAILURE() << what; });
  }
};

// One row of the event table: the result of act is compared with accepted, then the text from read
// with expected. A refused input thus also shows that the state stayed as it was.
struct Step {
  const char* name;
  std::function<bool(SampleDialog&)> act;
  bool accepted;
  int id;  // control whose state is checked
  std::function<std::string(SampleDialog&)> read;
  std::string expected;
};

std::string status(SampleDialog& d) { return d.text(kStatus); }

// The steps share one dialog and each starts from the state the earlier ones left, so none can be
// moved or removed alone. The count shows it: it starts at 1, +1 gives 2, -2 passes the lower end
// and wraps to 8, and +1 wraps back to 1.
TEST_F(HeadlessFixture, EventsOnEveryControlKindGiveTheirState) {
  SampleDialog d(ui);
  ASSERT_TRUE(d.create());
  // The name field holds 8 characters: "Port name too long" is cut to "Port nam", a further
  // character is refused, and a backspace leaves "Port na". In the list of forms, deleting row 0
  // moves the row relabelled "A5" up, which is why row 0 reads "A5" afterwards.
  const std::vector<Step> steps = {
      {"initial radio", [](auto&) { return true; }, true, kSerial, [](auto& d) { return std::to_string(d.radio_index(kSerial, kNetwork)); }, "0"},
      {"radio network", [](auto& d) { return d.input_click(kNetwork); }, true, kStatus, status, "Network"},
      {"radio group exclusive", [](auto&) { return true; }, true, kSerial, [](auto& d) { return std::to_string(d.check(kSerial)); }, "0"},
      {"disabled edit refuses typing", [](auto& d) { return d.input_char(kCount, '5'); }, false, kCount, [](auto& d) { return d.text(kCount); }, "1"},
      {"spin refused while disabled", [](auto& d) { return d.input_spin(kCountSpin, 1); }, false, kCount, [](auto& d) { return d.text(kCount); }, "1"},
      {"check enables count", [](auto& d) { return d.input_click(kVerbose); }, true, kCount, [](auto& d) { return std::to_string(d.enabled(kCount)); }, "1"},
      {"spin writes buddy", [](auto& d) { return d.input_spin(kCountSpin, 1); }, true, kCount, [](auto& d) { return d.text(kCount); }, "2"},
      {"spin wraps below", [](auto& d) { return d.input_spin(kCountSpin, -2); }, true, kCount, [](auto& d) { return d.text(kCount); }, "8"},
      {"spin wraps above", [](auto& d) { return d.input_spin(kCountSpin, 1); }, true, kCountSpin, [](auto& d) { return std::to_string(d.pos(kCountSpin)); }, "1"},
      {"number edit drops letters", [](auto& d) { return d.input_char(kCount, 'x'); }, false, kCount, [](auto& d) { return d.text(kCount); }, "1"},
      {"char filter drops space", [](auto& d) { return d.input_char(kName, ' '); }, false, kName, [](auto& d) { return d.text(kName); }, ""},
      {"typing enables OK", [](auto& d) { return d.input_char(kName, 'P'); }, true, IDOK_BUTTON, [](auto& d) { return std::to_string(d.enabled(IDOK_BUTTON)); }, "1"},
      {"text cut at limit", [](auto& d) { return d.input_text(kName, "Port name too long"); }, true, kName, [](auto& d) { return d.text(kName); }, "Port nam"},
      {"full edit takes no char", [](auto& d) { return d.input_char(kName, 'e'); }, false, kName, [](auto& d) { return d.text(kName); }, "Port nam"},
      {"backspace", [](auto& d) { return d.input_char(kName, '\b'); }, true, kName, [](auto& d) { return d.text(kName); }, "Port na"},
      {"slider track keeps status", [](auto& d) { return d.input_scroll(kLevel, 4, SB_THUMBTRACK); }, true, kStatus, status, "Network"},
      {"slider end clamps", [](auto& d) { return d.input_scroll(kLevel, 99); }, true, kStatus, status, "Level 10"},
      {"sorted drop-down", [](auto& d) { return d.input_select(kSpeed, 0); }, true, kStatus, status, "19200"},
      {"drop-down out of range", [](auto& d) { return d.input_select(kSpeed, 3); }, false, kSpeed, [](auto& d) { return d.text(kSpeed); }, "19200"},
      {"multi-select list", [](auto& d) { return d.input_select_many(kPorts, {2, 0}); }, true, kStatus, status, "2 ports"},
      {"list double click", [](auto& d) { return d.input_double_click(kPorts, 1); }, true, kPorts, [](auto& d) { return d.log.back(); }, "double click 1010"},
      {"row 0 label vetoed", [](auto& d) { return d.input_label_edit(kForms, 0, "X"); }, false, kForms, [](auto& d) { return d.row_text(kForms, 0, 0); }, "Letter"},
      {"empty label refused", [](auto& d) { return d.input_label_edit(kForms, 1, ""); }, false, kForms, [](auto& d) { return d.row_text(kForms, 1, 0); }, "A4"},
      {"label edited", [](auto& d) { return d.input_label_edit(kForms, 1, "A5"); }, true, kForms, [](auto& d) { return d.row_text(kForms, 1, 0); }, "A5"},
      {"row select then delete", [](auto& d) { return d.input_select(kForms, 0) && d.input_key(kForms, VK_DELETE); }, true, kForms, [](auto& d) { return d.row_text(kForms, 0, 0) + "/" + d.row_text(kForms, 0, 1); }, "A5/x"},
      {"locked tree item refused", [](auto& d) { return d.input_tree_select(kTree, d.locked); }, false, kTree, [](auto& d) { return std::to_string(d.selected_item(kTree)); }, "0"},
      {"tree selection", [](auto& d) { return d.input_tree_select(kTree, d.leaf); }, true, kStatus, status, "Lumo 1 after 0"},
      {"tree label", [](auto& d) { return d.input_label_edit(kTree, d.leaf, "Lumo 2"); }, true, kTree, [](auto& d) { return std::to_string(d.find_item(kTree, "Lumo 2") == d.leaf); }, "1"},
      {"tree right click", [](auto& d) { return d.input_right_click(kTree, d.leaf); }, true, kTree, [](auto& d) { return d.log.back(); }, "right click 1012"},
      {"focus", [](auto& d) { return d.input_focus(kName); }, true, kName, [](auto& d) { return d.log.back() + " " + std::to_string(d.focus()); }, "focus 1001 1001"},
      {"hidden control takes no click", [](auto& d) { d.show(kVerbose, false); return d.input_click(kVerbose); }, false, kVerbose, [](auto& d) { return std::to_string(d.check(kVerbose)); }, "1"},
      {"timer", [](auto& d) { d.input_timer(kTimer); d.input_timer(99); return true; }, true, 0, [](auto& d) { return std::to_string(d.ticks); }, "1"},
  };
  for (const auto& s : steps) {
    // Names the row in a failure message, since all rows fail on the same two lines below.
    SCOPED_TRACE(s.name);
    // The input has to come first: read looks at the state it leaves.
    EXPECT_EQ(s.act(d), s.accepted);
    EXPECT_EQ(s.read(d), s.expected);
  }
  EXPECT_TRUE(ui.boxes().empty());
}

// The answers are queued ahead of the clicks that use them. The first click on kLogo takes IDYES,
// the second IDNO, and kMore takes the menu choice.
TEST_F(HeadlessFixture, BoxesAndMenusAnswerInOrderAndAreRecorded) {
  SampleDialog d(ui);
  ASSERT_TRUE(d.create());
  ui.answer_box(platform::IDYES);
  ui.answer_box(platform::IDNO);
  ui.answer_menu(kMenuPaste);
  d.input_click(kLogo);
  EXPECT_EQ(d.text(kStatus), "details");
  d.input_click(kLogo);
  EXPECT_EQ(d.text(kStatus), "no details");
  d.input_click(kMore);
  EXPECT_EQ(d.text(kStatus), "command 40002");
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[0].caption, "Notice");
  EXPECT_EQ(ui.boxes()[0].text, "Show details?");
  EXPECT_EQ(ui.boxes()[0].style, platform::MB_YESNO | platform::MB_ICONQUESTION);
  EXPECT_EQ(ui.boxes()[1].answer, platform::IDNO);
  ASSERT_EQ(ui.menus().size(), 1u);
  EXPECT_EQ(ui.menus()[0].menu.items.size(), 3u);
  // Nothing is left in the queues, so each prepared answer was really asked for.
  EXPECT_EQ(ui.unused_answers(), 0u);
}

// Does without the fixture, whose hook would turn these expected reports into test failures; the
// hook here collects them instead. Each kind of request has its own fallback: IDNO for the Yes/No
// box, 0 for the menu, nullopt for the folder and IDCANCEL for the modal dialog.
TEST(HeadlessUnanswered, BoxMenuFolderAndModalFailAndAnswerCancel) {
  TemplateSet set = templates();
  HeadlessUi ui(set);
  std::vector<std::string> failed;
  ui.set_failure_hook([&](const std::string& what) { failed.push_back(what); });
  SampleDialog d(ui);
  ASSERT_TRUE(d.create());
  d.input_click(kLogo);
  EXPECT_EQ(d.text(kStatus), "no details");  // Yes/No box without answer: No
  EXPECT_EQ(d.track_popup_menu(Menu().add(1, "x"), 0, 0), 0);
  EXPECT_EQ(d.browse_for_folder("Log folder", "C:\\"), std::nullopt);
  SampleDialog modal(ui);
  EXPECT_EQ(modal.do_modal(), platform::IDCANCEL);
  // One report for each request in call order, so index 0 is the box and index 3 the modal dialog.
  ASSERT_EQ(failed.size(), 4u);
  EXPECT_NE(failed[0].find("Show details?"), std::string::npos);
  EXPECT_NE(failed[3].find("100"), std::string::npos);
  ASSERT_EQ(ui.boxes().size(), 1u);  // recorded although unanswered
}

// Three scripts are queued for the same dialog number and used in order, one for each do_modal
// call: a ends with IDOK, b with IDCANCEL and c with the 4 given to end_dialog.
TEST_F(HeadlessFixture, ModalDialogsRunTheirScriptAndEndWithTheButton) {
  ui.drive_modal(kDialog, [](Dialog& d) {
    EXPECT_FALSE(d.input_click(IDOK_BUTTON));  // disabled until a name is typed
    // Typing the name enables OK, so the same click that was refused above now ends the dialog.
    d.input_text(kName, "P1");
    d.input_click(IDOK_BUTTON);
  });
  ui.drive_modal(kDialog, [](Dialog& d) { d.input_click(IDCANCEL_BUTTON); });
  ui.drive_modal(kDialog, [](Dialog& d) { d.end_dialog(4); });
  ui.answer_folder("D:\\Logs");
  SampleDialog a(ui), b(ui), c(ui);
  EXPECT_EQ(a.do_modal(), platform::IDOK);
  EXPECT_EQ(b.do_modal(), platform::IDCANCEL);
  EXPECT_EQ(c.do_modal(), 4);
  // The end of a modal run also takes the dialog's window down.
  EXPECT_FALSE(c.created());
  EXPECT_EQ(a.browse_for_folder("Choose", "C:\\").value_or(""), "D:\\Logs");
  ASSERT_EQ(ui.folders().size(), 1u);
  EXPECT_EQ(ui.folders()[0].title, "Choose");
}

TEST_F(HeadlessFixture, NotifierBoxesGoThroughTheSameScript) {
  UiNotifier notifier(ui);
  // Puts the notifier in force for this scope, so that platform::message_box, which is given
  // neither dialog nor back end, reaches the answers queued on ui.
  platform::ScopedNotifier scoped(notifier);
  ui.answer_box(platform::IDYES);
  EXPECT_EQ(platform::message_box("Trace", "Write a trace?", platform::MB_YESNO), platform::IDYES);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "Trace");
  EXPECT_EQ(ui.boxes()[0].text, "Write a trace?");
}

TEST_F(HeadlessFixture, OwnerIsDisabledWhileAChildRuns) {
  SampleDialog d(ui);
  ASSERT_TRUE(d.create());
  // Starts as true, so the check for false below also fails when the callback never runs.
  bool during = true;
  int code = d.with_window_disabled([&] {
    during = d.window_enabled();
    EXPECT_FALSE(d.input_click(kVerbose));  // no input reaches a disabled window
    return 3;
  });
  // The callback's return value is passed through to the caller.
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(during);
  EXPECT_TRUE(d.window_enabled());
}

TEST_F(HeadlessFixture, MessagesPostedFromAnotherThreadArriveOnPump) {
  SampleDialog d(ui);
  ASSERT_TRUE(d.create());
  std::thread t([&] {
    for (int i = 1; i <= 3; ++i) d.post_message(kStatusMessage, static_cast<std::uintptr_t>(i));
  });
  // Joining first means all three messages are waiting, so the count pump returns is exactly 3 and
  // does not depend on timing.
  t.join();
  EXPECT_EQ(ui.pump(d), 3);
  // The status shows the last message handled, so 3 means that the posting order was kept.
  EXPECT_EQ(d.text(kStatus), "message 3");
  // The first call emptied the queue; no message is delivered twice.
  EXPECT_EQ(ui.pump(d), 0);
}

// A close request (close box, Esc) is the IDCANCEL command: it reaches the
// dialog whether Cancel is shown or not, through Cancel's handler when there is
// one; a disabled Cancel or a disabled dialog refuses it.
TEST(CloseRequest, ReachesTheDialogUnlessCancelOrTheDialogIsDisabled) {
  struct Case {
    const char* name;
    bool handler;
    std::function<void(Dialog&)> setup;
    // Whether the request should be accepted. For the case with a handler this means that the
    // handler ran, not that the dialog ended.
    bool ended;
  };
  const Case cases[] = {
      {"Cancel shown", false, [](Dialog&) {}, true},
      {"Cancel hidden", false, [](Dialog& d) { d.show(IDCANCEL_BUTTON, false); }, true},
      {"hidden Cancel with a handler", true, [](Dialog& d) { d.show(IDCANCEL_BUTTON, false); }, true},
      {"Cancel disabled", false, [](Dialog& d) { d.enable(IDCANCEL_BUTTON, false); }, false},
      {"dialog disabled", false, [](Dialog& d) { d.enable_window(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Template, back end and dialog are made anew for each case, so a Cancel hidden or disabled by
    // one setup does not carry over to the next.
    DialogTemplate t;
    t.id = 1;
    t.controls = {{IDOK_BUTTON, ControlKind::PushButton, "OK", {0, 0, 50, 14}},
                  {IDCANCEL_BUTTON, ControlKind::PushButton, "Cancel", {60, 0, 50, 14}}};
    TemplateSet set;
    set.add(t);
    HeadlessUi ui(set);
    Dialog d(ui, 1);
    int handled = 0;
    if (c.handler) d.on(EventKind::Click, IDCANCEL_BUTTON, [&] { ++handled; });
    ASSERT_TRUE(d.create());
    c.setup(d);
    EXPECT_EQ(d.input_close(), c.ended);
    // Acceptance shows in one of two ways: the dialog ended by itself, or the handler was called
    // exactly once.
    EXPECT_EQ(d.ended() || handled == 1, c.ended);
    if (c.handler) {
      EXPECT_FALSE(d.ended());  // the handler decides
    }
    if (d.ended()) {
      EXPECT_EQ(d.result(), IDCANCEL_BUTTON);
    }
  }
}

// A refused template is not stored at all, so number 5 stays unknown to the set. A dialog can
// still be constructed on it; the failure appears as false from create() and -1 from do_modal().
TEST(Templates, DuplicateControlIdsAreRefusedAndMissingOnesAreInert) {
  TemplateSet set = templates();
  DialogTemplate bad{5, "Bad", {0, 0, 50, 50}, {{10, ControlKind::Edit, "", {}}, {10, ControlKind::CheckBox, "", {}}}};
  EXPECT_FALSE(set.add(bad));
  EXPECT_EQ(set.find(5), nullptr);
  HeadlessUi ui(set);
  Dialog unknown(ui, 5);
  EXPECT_FALSE(unknown.create());
  EXPECT_EQ(unknown.do_modal(), -1);
  SampleDialog d(ui);
  ASSERT_TRUE(d.create());
  // Setting the text of an absent control does nothing, reading it gives an empty string and a
  // click is refused.
  d.set_text(4711, "x");
  EXPECT_EQ(d.text(4711), "");
  EXPECT_FALSE(d.input_click(4711));
}

TEST_F(HeadlessFixture, ListsKeepSortOrderAndSelectionFollowsInsertions) {
  SampleDialog d(ui);
  ASSERT_TRUE(d.create());
  EXPECT_EQ(d.item_text(kPorts, 0), "COM1");
  d.set_cur_sel(kSpeed, d.find_exact(kSpeed, "38400"));
  // "115200" sorts before "19200" because '1' is less than '9' in the second place. It goes in at
  // 0 and pushes the selected "38400" down a row, yet the text stays "38400": the selection
  // follows its item.
  EXPECT_EQ(d.add_string(kSpeed, "115200"), 0);  // sorted as text
  EXPECT_EQ(d.text(kSpeed), "38400");
  // Finds an item by how its text begins: the list is now 115200, 19200, 38400, so "19" gives
  // index 1. The miss on "57" returns -1 and leaves "19200" selected.
  EXPECT_EQ(d.select_string(kSpeed, "19"), 1);
  EXPECT_EQ(d.select_string(kSpeed, "57"), -1);
  EXPECT_EQ(d.text(kSpeed), "19200");
  d.input_select(kForms, 2);
  d.sort_rows(kForms, 0);
  // The row number is asked for again because sorting may have moved the row; the selection has to
  // stay on "Label" wherever it went.
  EXPECT_EQ(d.row_text(kForms, d.cur_sel(kForms), 0), "Label");
  d.sort_children(kTree, d.root);
  auto kids = d.children(kTree, d.root);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(d.tree_item(kTree, kids[0])->text, "Locked");
  // 999 names no item to serve as parent, so nothing is inserted and the returned item is 0.
  EXPECT_EQ(d.insert_item(kTree, 999, "orphan", 0), 0);
}

TEST_F(HeadlessFixture, SheetActivatesPagesAndAppliesOnlyValidPages) {
  GeneralPage general(ui);
  AdvancedPage advanced(ui);
  PropertySheet sheet(ui, "Settings");
  sheet.add_page(general);
  sheet.add_page(advanced);
  sheet.set_start_page(1);
  // Meant for the box that OK brings up while the name is still empty.
  ui.answer_box(platform::IDOK);
  // The sheet's modal run is scripted under number 0. The script is handed a plain Dialog, and
  // as_sheet() gives access to the sheet's own calls.
  ui.drive_modal(0, [&](Dialog& d) {
    auto& s = *d.as_sheet();
    EXPECT_EQ(s.active_index(), 1);
    EXPECT_EQ(advanced.activations, 1);
    EXPECT_FALSE(general.created());  // made when first shown
    EXPECT_FALSE(s.enabled(ID_APPLY_NOW));
    // Creates the first page, which does not exist until now, so this has to come before any input
    // to its controls.
    ASSERT_TRUE(s.set_active_page(0));
    // Changing a control on the page is what enables Apply, both as a state of the sheet and as a
    // button.
    general.input_click(kPageFlag);
    EXPECT_TRUE(s.apply_enabled());
    EXPECT_TRUE(s.enabled(ID_APPLY_NOW));
    s.input_click(IDOK_BUTTON);  // name empty: box, sheet stays
    EXPECT_FALSE(s.ended());
    general.input_text(kPageName, "Lumo");
    // With a name the page is valid: Apply goes through, clears the changed state and leaves the
    // sheet open, so OK is still needed to end it.
    EXPECT_TRUE(s.input_click(ID_APPLY_NOW));
    EXPECT_FALSE(s.apply_enabled());
    s.input_click(IDOK_BUTTON);
  });
  EXPECT_EQ(sheet.do_modal(), platform::IDOK);
  EXPECT_EQ(general.applied, "Lumo");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "A name is needed.");
  // The pages are taken down together with the sheet, while the applied value remains in the page
  // object.
  EXPECT_FALSE(general.created());
}

}  // namespace
