// The printer dialogs' command lines, and the commands that open no window
// (deleting), against the spooler in the test process.
#include <gtest/gtest.h>

#include "in_process_fixture.h"
#include "platform/ui/headless_ui.h"
#include "printui_command.h"
#include "printui_templates.h"
#include "run_printui.h"
#include "spooler_access.h"

namespace {

using printui::Action;

// Two tables run ParseCommand alone, one with argument lists it must accept and one with lists it
// must refuse. The deletion test then passes finished commands to RunCommand, with a fixture that
// supplies the spooler and a headless back end that records message boxes and takes its answers in
// advance. Exit codes, recorded boxes and an attempt to open the printer again show the outcome.
TEST(PrintUiCommandTest, ReadsTheEntriesTheApplicationsStart) {
  const struct {
    std::vector<std::string> args;
    Action action;
    const char* printer;
  } cases[] = {
      {{"printui.dll,PrintUIEntry", "/o", "/n", "Hall printer"}, Action::kOpenQueue, "Hall printer"},
      {{"PRINTUI.DLL,printuientry", "/P", "/n", "Hall \"2\""}, Action::kProperties, "Hall \"2\""},
      {{"printui.dll,PrintUIEntry", "/dl", "/nHall printer"}, Action::kDeleteLocal, "Hall printer"},
      {{"printui.dll,PrintUIEntry", "/n", "/o", "/dn"}, Action::kDeleteConnection, "/o"},
      {{"shell32.dll,SHHelpShortcuts_RunDLL", "AddPrinter"}, Action::kAddPrinter, ""},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto command = printui::ParseCommand(c.args, &error);
    ASSERT_TRUE(command.has_value()) << c.args[1] << ": " << error;
    EXPECT_EQ(command->action, c.action) << c.args[1];
    EXPECT_EQ(command->printer, c.printer);
  }
}

TEST(PrintUiCommandTest, RefusesWhatItDoesNotOffer) {
  // `why` is a fragment of the expected message. The second row has no /n at all, while the third
  // has /n with nothing behind it, and the two give different messages.
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{}, "No entry point"},
      {{"printui.dll,PrintUIEntry", "/o"}, "No printer"},
      {{"printui.dll,PrintUIEntry", "/o", "/n"}, "needs a printer name"},
      {{"printui.dll,PrintUIEntry", "/n", "Hall"}, "No action"},
      {{"printui.dll,PrintUIEntry", "/o", "/p", "/n", "Hall"}, "More than one action"},
      {{"printui.dll,PrintUIEntry", "/ga", "/n", "Hall"}, "\"/ga\" is not offered"},
      {{"shell32.dll,SHHelpShortcuts_RunDLL", "PrintersFolder"}, "\"PrintersFolder\" is not offered"},
      {{"user32.dll,LockWorkStation"}, "entry point"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(printui::ParseCommand(c.args, &error).has_value()) << c.why;
    // Searching for a fragment leaves the wording around it free to change.
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

class PrintUiDeleteTest : public spooler_test::InProcessSpooler {
 protected:
  platform::ui::HeadlessUi ui_{printui::Templates()};
};

// Deleting asks nothing (its starter asked): the printer goes, and a printer that
// is not there, or a connection this spooler does not keep, ends in an error box
// with the spooler's reason.
TEST_F(PrintUiDeleteTest, DeletesTheLocalPrinterAndReportsWhatItCannotDelete) {
  ASSERT_TRUE(spooler_test::add_printer(u"Hall printer", u"TEST1"));
  // No answer is queued for this call, as a successful deletion shows no box.
  EXPECT_EQ(printui::RunCommand({Action::kDeleteLocal, "Hall printer"}, ui_), 0);
  printui::OpenPrinter gone;
  // The name can no longer be opened, which proves the deletion beyond the exit code.
  EXPECT_FALSE(gone.open("Hall printer", PRINTER_ACCESS_USE));
  EXPECT_TRUE(ui_.boxes().empty());

  // One answer for each of the two boxes expected below, queued first because the boxes come up
  // inside RunCommand.
  ui_.answer_box(platform::IDOK);
  ui_.answer_box(platform::IDOK);
  EXPECT_EQ(printui::RunCommand({Action::kDeleteLocal, "Hall printer"}, ui_), 1);
  // Without the C++ escapes the name is \\host\Hall.
  EXPECT_EQ(printui::RunCommand({Action::kDeleteConnection, "\\\\host\\Hall"}, ui_), 1);
  ASSERT_EQ(ui_.boxes().size(), 2u);
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix.
  EXPECT_EQ(ui_.boxes()[0].text.rfind("The printer Hall printer was not deleted: ", 0), 0u) << ui_.boxes()[0].text;
  // 1801 is ERROR_INVALID_PRINTER_NAME: the printer went with the first deletion, so its name is
  // unknown now.
  EXPECT_NE(ui_.boxes()[0].text.find("(error 1801)"), std::string::npos) << ui_.boxes()[0].text;
  EXPECT_EQ(ui_.boxes()[1].text.rfind("The connection \\\\host\\Hall was not deleted: ", 0), 0u);
}

}  // namespace
