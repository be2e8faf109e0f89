// The printer dialogs in real windows against the spooler in the test process,
// driven with the pointer and the keys as a user drives them: the queue lists a
// printer's jobs and pauses, resumes and cancels the one clicked; the properties
// show the printer's name, driver, port and forms; adding a printer takes a typed
// name and stays open with a message while the spooler refuses it.
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "add_printer_dialog.h"
#include "in_process_fixture.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/window_ui.h"
#include "printui_templates.h"
#include "properties_dialog.h"
#include "queue_dialog.h"
#include "spooler_access.h"
#include "uitest/window_suite.h"

namespace {

using platform::ui::Dialog;
using platform::ui::WindowUi;
constexpr unsigned kWait = 20000;

// The suite's back end records the message boxes and answers OK.
struct BoxRecorder : WindowUi {
  using WindowUi::WindowUi;
  int message_box(Dialog*, const std::string& text, const std::string&, UINT) override {
    boxes.push_back(text);
    return platform::IDOK;
  }
  std::vector<std::string> boxes;
};

class PrintUiWindowTest : public uitest::WindowSuiteOn<spooler_test::InProcessSpooler> {
 protected:
  static void SetUpTestSuite() { open_ui<BoxRecorder>(printui::Templates()); }
  void SetUp() override {
    WindowSuiteOn::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InProcessSpooler::SetUp();
    boxes().clear();
    ASSERT_TRUE(spooler_test::add_printer(u"Hall printer", u"TEST1"));
  }
  void TearDown() override {
    if (ui_) settle();
    if (uitest::x_server().running) InProcessSpooler::TearDown();
  }
  static std::vector<std::string>& boxes() { return static_cast<BoxRecorder&>(*ui_).boxes; }
  // Shows the dialog and waits until control `id` is on the screen.
  static void Show(Dialog& d, int id) {
    ASSERT_TRUE(d.create());
    ui_->show(d);
    ASSERT_TRUE(ui_->run_until([&] { return ui_->screen_centre(d, id).has_value(); }, kWait));
    settle();
  }
  static void Click(Dialog& d, int id) {
    const auto at = ui_->screen_centre(d, id);
    ASSERT_TRUE(at.has_value()) << id;
    ASSERT_TRUE(ui_->click_at(at->first, at->second));
  }
  static bool Enabled(Dialog& d, int id) {
    auto s = ui_->shown(d, id);
    return s && s->enabled;
  }
  // Types lower-case text as a person does: a letter is pressed by its key's
  // virtual code (its upper-case letter; lower case 'p' to 'z' would be F1 to F11).
  static void Type(const std::string& text) {
    for (char c : text) ASSERT_TRUE(ui_->press_key(std::toupper(static_cast<unsigned char>(c))));
  }
};

TEST_F(PrintUiWindowTest, QueuePausesResumesAndCancelsTheJobClicked) {
  spooler_test::Printer admin(u"Hall printer", PRINTER_ALL_ACCESS);
  ASSERT_TRUE(platform::SetPrinterW(admin.h, 0, nullptr, PRINTER_CONTROL_PAUSE));  // the jobs wait in the queue
  spooler_test::Printer user(u"Hall printer");
  const DWORD first = user.submit("first"), second = user.submit("second");
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);

  printui::OpenPrinter printer;
  ASSERT_TRUE(printer.open("Hall printer", PRINTER_ACCESS_USE));
  printui::QueueDialog queue(*ui_, printer.get());
  ASSERT_NO_FATAL_FAILURE(Show(queue, printui::kJobList));
  EXPECT_EQ(queue.caption(), "Hall printer - Paused, 2 job(s)");
  ASSERT_EQ(queue.row_count(printui::kJobList), 2);
  EXPECT_EQ(queue.row_text(printui::kJobList, 0, 0), "test document");
  EXPECT_EQ(queue.row_text(printui::kJobList, 0, 1), "queued");
  EXPECT_EQ(queue.row_text(printui::kJobList, 1, 3), std::to_string(second));
  EXPECT_EQ(queue.text(printui::kQueueState), "Paused, 2 job(s)");
  EXPECT_FALSE(Enabled(queue, printui::kPauseJob));  // nothing selected yet

  std::optional<platform::ui::Rect> row;
  ASSERT_TRUE(ui_->run_until([&] { return (row = queue.item_screen_rect(printui::kJobList, 1)).has_value(); }, kWait));
  ASSERT_TRUE(ui_->click_at(row->x + row->cx / 4, row->y + row->cy / 2));
  ASSERT_TRUE(ui_->run_until([&] { return Enabled(queue, printui::kPauseJob); }, kWait));
  EXPECT_FALSE(Enabled(queue, printui::kResumeJob));

  Click(queue, printui::kPauseJob);
  ASSERT_TRUE(ui_->run_until([&] { return (user.status(second).value_or(0) & JOB_STATUS_PAUSED) != 0; }, kWait));
  ASSERT_TRUE(ui_->run_until([&] { return Enabled(queue, printui::kResumeJob); }, kWait));
  EXPECT_EQ(queue.row_text(printui::kJobList, 1, 1), "paused");
  EXPECT_EQ(user.status(first).value_or(JOB_STATUS_PAUSED) & JOB_STATUS_PAUSED, 0u) << "the other job was paused";

  Click(queue, printui::kResumeJob);
  ASSERT_TRUE(ui_->run_until([&] { return (user.status(second).value_or(JOB_STATUS_PAUSED) & JOB_STATUS_PAUSED) == 0; },
                             kWait));

  ASSERT_TRUE(ui_->run_until([&] { return Enabled(queue, printui::kCancelJob); }, kWait));
  Click(queue, printui::kCancelJob);
  ASSERT_TRUE(ui_->run_until([&] { return !user.status(second).has_value(); }, kWait));
  ASSERT_TRUE(ui_->run_until([&] { return queue.row_count(printui::kJobList) == 1; }, kWait));
  EXPECT_EQ(queue.row_text(printui::kJobList, 0, 3), std::to_string(first));
  EXPECT_TRUE(user.status(first).has_value());
  EXPECT_TRUE(boxes().empty()) << boxes().front();

  // A job printed while the window is open shows up without a click.
  const DWORD third = user.submit("third");
  ASSERT_TRUE(ui_->run_until([&] { return queue.row_count(printui::kJobList) == 2; }, kWait));
  EXPECT_EQ(queue.row_text(printui::kJobList, 1, 3), std::to_string(third));

  Click(queue, platform::ui::IDCANCEL_BUTTON);
  ASSERT_TRUE(ui_->run_until([&] { return queue.ended(); }, kWait));
  queue.destroy();
}

TEST_F(PrintUiWindowTest, PropertiesShowTheNameDriverPortAndForms) {
  {
    spooler_test::Printer server(u"", SERVER_ALL_ACCESS);
    std::u16string name = u"Label 52x38";
    FORM_INFO_1W form{FORM_USER, name.data(), {52000, 38000}, {0, 0, 52000, 38000}};
    ASSERT_TRUE(platform::AddFormW(server.h, 1, reinterpret_cast<LPBYTE>(&form)));
  }
  printui::OpenPrinter printer;
  ASSERT_TRUE(printer.open("Hall printer", PRINTER_ACCESS_USE));
  const auto forms = printui::ReadForms(printer.get());
  ASSERT_TRUE(forms.has_value());
  printui::PropertiesDialog properties(*ui_, printer.get());
  ASSERT_NO_FATAL_FAILURE(Show(properties, printui::kFormList));
  EXPECT_EQ(ui_->shown(properties, printui::kPrinterName)->text, "Hall printer");
  EXPECT_EQ(ui_->shown(properties, printui::kDriverName)->text, "Test Driver");
  EXPECT_EQ(ui_->shown(properties, printui::kPortName)->text, "TEST1");
  ASSERT_EQ(properties.count(printui::kFormList), static_cast<int>(forms->size()));
  EXPECT_EQ(properties.item_text(printui::kFormList, 0), "Letter (215.9 x 279.4 mm)");
  EXPECT_GE(properties.find_exact(printui::kFormList, "Label 52x38 (52.0 x 38.0 mm)"), 0);
  Click(properties, platform::ui::IDCANCEL_BUTTON);
  ASSERT_TRUE(ui_->run_until([&] { return properties.ended(); }, kWait));
  properties.destroy();
}

TEST_F(PrintUiWindowTest, AddPrinterTakesTheTypedNameAndKeepsItWhenRefused) {
  ASSERT_EQ(platform::reg_set_string(HKEY_LOCAL_MACHINE, std::u16string(platform::kPrinterDriversKey) + u"Label-driver",
                                     platform::kRenderProgramValue, u"%WINDIR%\\System32\\unidrv-render"),
            ERROR_SUCCESS);
  printui::AddPrinterDialog add(*ui_);
  ASSERT_NO_FATAL_FAILURE(Show(add, printui::kNewPrinterName));
  EXPECT_EQ(ui_->shown(add, printui::kPortChoice)->text, "TEST1");
  EXPECT_EQ(ui_->shown(add, printui::kDriverChoice)->text, "Label-driver");

  // The name of a printer that is there already (names compare without regard
  // to case): the spooler refuses it, the dialog says why and stays open with
  // the name. Lower case only, as the simulated keyboard has no shift.
  Click(add, printui::kNewPrinterName);  // the keyboard focus into the name
  settle();
  ASSERT_NO_FATAL_FAILURE(Type("hall printer"));
  ASSERT_TRUE(ui_->run_until([&] { return add.text(printui::kNewPrinterName) == "hall printer"; }, kWait))
      << add.text(printui::kNewPrinterName);
  Click(add, platform::ui::IDOK_BUTTON);
  ASSERT_TRUE(ui_->run_until([&] { return !boxes().empty(); }, kWait));
  EXPECT_EQ(boxes()[0].rfind("The printer hall printer was not added: ", 0), 0u) << boxes()[0];
  EXPECT_FALSE(add.ended());

  Click(add, printui::kNewPrinterName);  // behind the short name: the caret at its end
  settle();
  ASSERT_NO_FATAL_FAILURE(Type(" 2"));
  ASSERT_TRUE(ui_->run_until([&] { return add.text(printui::kNewPrinterName) == "hall printer 2"; }, kWait));
  Click(add, platform::ui::IDOK_BUTTON);
  ASSERT_TRUE(ui_->run_until([&] { return add.ended(); }, kWait));
  EXPECT_EQ(add.result(), platform::ui::IDOK_BUTTON);
  EXPECT_EQ(boxes().size(), 1u);
  add.destroy();

  printui::OpenPrinter added;
  ASSERT_TRUE(added.open("hall printer 2", PRINTER_ACCESS_USE));
  const auto facts = printui::ReadPrinter(added.get());
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->port, "TEST1");
  EXPECT_EQ(facts->driver, "Label-driver");
}

}  // namespace
