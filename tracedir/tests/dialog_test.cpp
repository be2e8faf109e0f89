// The log folder dialog and the old-log deletion dialog, driven headless: the
// product list and its messages, the buttons' work and their errors.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_line.h"
#include "dialogs/delete_log_dialog.h"
#include "dialogs/shell_open.h"
#include "dialogs/tracedir_dlg.h"
#include "dialogs/tracedir_templates.h"
#include "log_age.h"
#include "log_files.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/test_root.h"
#include "platform/ui/button_images.h"
#include "platform/text.h"
#include "platform/ui/headless_ui.h"
#include "tracedir_app.h"

namespace tracedir {

using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using platform::MB_ICONERROR;
using platform::MB_ICONWARNING;
namespace {

namespace fs = std::filesystem;
using platform::ui::HeadlessUi;

// Drives the log folder dialog and the deletion dialog through HeadlessUi, without a window. A
// test registers products by command line, queues the answers to the boxes and folder choosers it
// expects, sends input, and then compares the recorded boxes with the fields, the registry and the
// files. An answer has to be queued before the input that opens its box. The fixture fails a test
// that leaves answers unused, so a box that did not appear is noticed. The deletion tests reach
// their dialog through the button of the first one.
const char kKey[] = "SOFTWARE\\Orvanta\\Tracedir";
const char kNoSelection[] = "You have to select a product from the list before using this button.";

struct DialogFixture : ::testing::Test {
  platform::TestRoot root;
  // Declared after `root`, so the machine root exists before the user interface and outlives it.
  HeadlessUi ui{TracedirTemplates()};
  DialogFixture() {
    // Trouble that the headless interface reports becomes a failure of the running test.
    ui.set_failure_hook([](const std::string& what) { ADD_FAILURE() << what; });
  }
  void TearDown() override { EXPECT_EQ(ui.unused_answers(), 0u); }
  // Gives the boxes in the order shown. Comparing the whole list also catches a box too many.
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : ui.boxes()) texts.push_back(b.text);
    return texts;
  }
  // Reads the list row by row from the control, so the order compared is the one the user sees.
  static std::vector<std::string> items(const platform::ui::Dialog& d) {
    std::vector<std::string> list;
    for (int i = 0; i < d.count(kProductList); ++i) list.push_back(d.item_text(kProductList, i));
    return list;
  }
  static std::optional<std::string> value(const char* product) {
    return platform::reg_get_string(HKEY_LOCAL_MACHINE, kKey, product);
  }
};

TEST_F(DialogFixture, ListsProductsSortedAndShowsTheSelectedOne) {
  RunCommandLine({u"-p", u"Zeta"});
  RunCommandLine({u"-p", u"LumoPrinterDriver"});
  CTracedirDlg dialog(ui);
  ASSERT_TRUE(dialog.create());
  // Zeta was registered first, so this order comes from sorting and not from the order of
  // registration.
  EXPECT_EQ(items(dialog), (std::vector<std::string>{"LumoPrinterDriver", "Zeta"}));
  ASSERT_TRUE(dialog.input_select(kProductList, 0));
  EXPECT_EQ(dialog.text(kProductEdit), "LumoPrinterDriver");
  EXPECT_EQ(dialog.text(kValuePathEdit), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Tracedir\\LumoPrinterDriver");
  EXPECT_EQ(dialog.text(kFolderEdit), "C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\Log");
  EXPECT_TRUE(ui.boxes().empty());
}

// The Open Folder button's picture is the program's own, magenta left transparent.
TEST_F(DialogFixture, OpenFolderButtonHasItsPicture) {
  RunCommandLine({u"-p", u"Zeta"});
  CTracedirDlg dialog(ui);
  ASSERT_TRUE(dialog.create());
  const std::optional<platform::ui::RgbImage> picture =
      platform::ui::button_image(TracedirTemplates(), dialog.control(kOpenFolderButton)->image);
  // Stops the test here, since the lines below read through the optional.
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->mask, (platform::ui::Rgb{255, 0, 255}));
  // The corner belongs to the transparent background, while the pixel at (8, 8) is part of the
  // drawing.
  EXPECT_EQ(picture->at(0, 0), picture->mask);
  EXPECT_NE(picture->at(8, 8), picture->mask);
}

TEST_F(DialogFixture, MessagesForAMissingKeyAnEmptyKeyAndAValueThatIsNoText) {
  struct Case {
    std::function<void()> setup;
    std::string text;
    UINT icon;
  };
  const Case cases[] = {
      {[] {},
       "The registry key 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Tracedir' could not be found.\nCould it be, that no "
       "Orvanta products are installed at all?",
       MB_ICONWARNING},
      {[] {
         // Writing a value creates the key, and deleting it again leaves the key without values.
         // That is a different case from the missing key above and has its own text and icon.
         platform::reg_set_dword(HKEY_LOCAL_MACHINE, kKey, "X", 1);
         HKEY k = nullptr;
         platform::reg_open_key(HKEY_LOCAL_MACHINE, kKey, KEY_ALL_ACCESS, &k);
         platform::reg_delete_value(k, "X");
         platform::reg_close_key(k);
       },
       "No values found in the registry for 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanta\\Tracedir'.\nCould it be, that no "
       "Orvanta products are installed at all?",
       MB_ICONERROR},
  };
  for (const Case& c : cases) {
    // Each case has its own machine root and interface, so the key starts out missing and the
    // first box has index 0.
    platform::TestRoot fresh;
    HeadlessUi local(TracedirTemplates());
    // Has to run after the new root is made and before the dialog reads the registry.
    c.setup();
    local.answer_box(IDOK);
    CTracedirDlg dialog(local);
    ASSERT_TRUE(dialog.create());
    ASSERT_EQ(local.boxes().size(), 1u);
    EXPECT_EQ(local.boxes()[0].text, c.text);
    EXPECT_EQ(local.boxes()[0].caption, "Tracedir");
    // 0xF0 keeps the icon bits of the style and drops the button bits.
    EXPECT_EQ(local.boxes()[0].style & 0xF0, c.icon);
    EXPECT_EQ(dialog.count(kProductList), 0);
    // The dialog stays open with an empty list; no exit code is set, unlike when administrator
    // rights are missing.
    EXPECT_FALSE(dialog.exit_code());
  }

  // A value of another type is refused and the fields keep what they showed.
  RunCommandLine({u"-p", u"A"});
  // A number instead of text, stored beside the valid value of A.
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, kKey, "B", 7);
  CTracedirDlg dialog(ui);
  ASSERT_TRUE(dialog.create());
  dialog.input_select(kProductList, 0);
  ui.answer_box(IDOK);
  dialog.input_select(kProductList, 1);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"An error occured when trying to read the log path for the requested "
                                                 "product from the registry.\nThe found value seems to be no string / path."});
  // B is the selected row now, but its value was refused, so the field still names A.
  EXPECT_EQ(dialog.text(kProductEdit), "A");
}

TEST_F(DialogFixture, WithoutAdministratorRightsTheProgramEndsWithOne) {
  RunCommandLine({u"-p", u"X"});
  // Taken away only after registering, which needs the rights itself.
  platform::set_registry_admin(false);
  ui.answer_box(IDOK);
  // The empty argument list is what leads to the dialog.
  int exit = CTracedirApp().InitInstance({}, ui);
  platform::set_registry_admin(true);
  EXPECT_EQ(exit, 1);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"This application can only be used with administrative rights. If you "
                                                 "are not a member of the administrators group you will not be able to "
                                                 "start it."});
}

TEST_F(DialogFixture, EveryButtonWantsASelectedProduct) {
  RunCommandLine({u"-p", u"X"});
  CTracedirDlg dialog(ui);
  ASSERT_TRUE(dialog.create());
  // No row is selected after the dialog opens, so each of the four buttons shows the same message
  // and does nothing else.
  for (int button : {kResetDefaultButton, kSetCustomButton, kDeleteLogsButton, kOpenFolderButton}) {
    ui.answer_box(IDOK);
    dialog.input_click(button);
  }
  EXPECT_EQ(boxTexts(), std::vector<std::string>(4, kNoSelection));
  EXPECT_EQ(value("X"), "C:\\ProgramData\\Orvanta\\X\\Log");
  EXPECT_FALSE(dialog.ended());
}

TEST_F(DialogFixture, CustomPathThenResetToDefault) {
  RunCommandLine({u"-p", u"X"});
  CTracedirDlg dialog(ui);
  ASSERT_TRUE(dialog.create());
  dialog.input_select(kProductList, 0);

  // Answered No: nothing changes.
  ui.answer_folder("D:\\Logs\\X");
  // The question comes after the folder is chosen, so No must still prevent the folder from being
  // created.
  ui.answer_box(IDNO);
  dialog.input_click(kSetCustomButton);
  EXPECT_FALSE(fs::exists(root.native("D:\\Logs\\X")));

  ui.answer_folder("D:\\Logs\\X");
  // The answers are used in order: Yes to the question, then OK to the message of success.
  ui.answer_box(IDYES);
  ui.answer_box(IDOK);
  dialog.input_click(kSetCustomButton);
  EXPECT_EQ(ui.folders().back().title, "Please select a directory for the log files:");
  // The chooser starts at the product's present log folder.
  EXPECT_EQ(ui.folders().back().start, "C:\\ProgramData\\Orvanta\\X\\Log");
  // Index 0 is the question answered No above.
  EXPECT_EQ(ui.boxes()[1].text, "Do you really want to reset the log path of the product 'X' to the custom log path 'D:\\Logs\\X'?");
  EXPECT_EQ(ui.boxes()[2].text, "'D:\\Logs\\X' successfully set as custom path for product 'X'.");
  EXPECT_EQ(value("X"), "D:\\Logs\\X");
  EXPECT_TRUE(fs::is_directory(root.native("D:\\Logs\\X")));
  std::string link = root.native("C:\\ProgramData\\Orvanta\\X\\Log\\Log.lnk");
  EXPECT_TRUE(fs::is_symlink(link));
  // The selection survives the change, and the fields already show the new folder.
  EXPECT_EQ(dialog.cur_sel(kProductList), 0);
  EXPECT_EQ(dialog.text(kFolderEdit), "D:\\Logs\\X");

  // A log in the custom folder, to show that going back to the default deletes nothing there.
  std::ofstream(root.native("D:\\Logs\\X") + "/kept.log") << "x";
  ui.answer_box(IDYES);
  ui.answer_box(IDOK);
  dialog.input_click(kResetDefaultButton);
  // Index 3 is the question about the reset and 4 its result.
  EXPECT_EQ(ui.boxes()[4].text, "'C:\\ProgramData\\Orvanta\\X\\Log' successfully set as default path for product 'X'.");
  EXPECT_EQ(value("X"), "C:\\ProgramData\\Orvanta\\X\\Log");
  // symlink_status looks at the link itself and does not follow it, so the answer does not depend
  // on the target, which still exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(root.native("D:\\Logs\\X") + "/kept.log"));
  EXPECT_EQ(dialog.text(kFolderEdit), "C:\\ProgramData\\Orvanta\\X\\Log");
}

TEST_F(DialogFixture, ACustomFolderOutsideTheMachineRootIsRefused) {
  RunCommandLine({u"-p", u"X"});
  CTracedirDlg dialog(ui);
  ASSERT_TRUE(dialog.create());
  dialog.input_select(kProductList, 0);
  std::string outside = root.path() + "-outside";
  ui.answer_folder(outside);
  ui.answer_box(IDYES);
  ui.answer_box(IDOK);
  dialog.input_click(kSetCustomButton);
  // The refusal comes after the user said Yes, and the message names the folder as it was chosen.
  EXPECT_EQ(ui.boxes().back().text, "An Error has occured while creating the default folder '" + outside + "'.");
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(value("X"), "C:\\ProgramData\\Orvanta\\X\\Log");

  // A folder below the root, as the windowed browser answers it, is kept in its
  // Windows form.
  ui.answer_folder(root.path() + "/D/Logs");
  ui.answer_box(IDYES);
  ui.answer_box(IDOK);
  dialog.input_click(kSetCustomButton);
  EXPECT_EQ(value("X"), "D:\\Logs");
}

TEST_F(DialogFixture, OpenFolderAndDeleteLogsReportAMissingFolder) {
  RunCommandLine({u"-p", u"X", u"-d", u"D:\\Gone"});
  // Works because the folder is empty: the shortcut was written into the default log folder, not
  // into this one.
  fs::remove(root.native("D:\\Gone"));
  CTracedirDlg dialog(ui);
  ASSERT_TRUE(dialog.create());
  dialog.input_select(kProductList, 0);
  ui.answer_box(IDOK);
  dialog.input_click(kOpenFolderButton);
  ui.answer_box(IDOK);
  dialog.input_click(kDeleteLogsButton);
  // The two buttons report the missing folder in their own words: the first with the opener's
  // error text, the second with the path.
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Error opening folder\n\nThe specified path was not found.",
                                                  "Path not found!\n\n\"D:\\Gone\""}));
  EXPECT_EQ(ui.boxes()[0].style & 0xF0, MB_ICONERROR);

  std::vector<std::u16string> opened;
  dialog.shell_open = [&](const std::u16string& folder) {
    opened.push_back(folder);
    // Answers above 32 mean success in the manner of ShellExecute, so no box is expected and none
    // is queued.
    return 33;
  };
  dialog.input_click(kOpenFolderButton);
  // The opener was called although the folder is gone, so the dialog does not test for it
  // beforehand.
  EXPECT_EQ(opened, std::vector<std::u16string>{u"D:\\Gone"});
  EXPECT_EQ(ShellOpenErrorText(2), "Error opening folder\n\nThe specified file was not found.");
  // A code without a text of its own is shown as a number.
  EXPECT_EQ(ShellOpenErrorText(99), "Error opening folder\n\nUnknown error (99)");
}

// Open Folder through a stand-in for the desktop's opener: its answer decides
// what the user is told; without a file manager an error box says so.
TEST_F(DialogFixture, OpenFolderTellsWhenNoFileManagerOpensIt) {
  RunCommandLine({u"-p", u"X"});
  const std::string bin = root.native("C:\\bin");
  fs::create_directories(bin);
  // Writes a small shell script and makes it executable, so its exit status can play the desktop
  // opener's answer.
  auto opener = [&](const std::string& name, const std::string& body) {
    const std::string path = bin + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  };
  const std::string log = root.native("C:\\ProgramData\\Orvanta\\X\\Log");
  const std::string seen = bin + "/seen";
  struct Case {
    const char* what;
    std::string opener;
    int answer;
  };
  // Exit 0 is success and 2 a missing path; 3, 4 and an opener that cannot be started all count as
  // no association.
  const Case cases[] = {
      {"opened", opener("ok", "echo \"$1\" > " + seen + "; exit 0"), kShellSuccess},
      {"no tool found", opener("none", "exit 3"), kShellNoAssociation},
      {"action failed", opener("failed", "exit 4"), kShellNoAssociation},
      {"no such folder", opener("gone", "exit 2"), kShellPathNotFound},
      {"no opener", bin + "/missing", kShellNoAssociation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShellOpenFolder(u"C:\\ProgramData\\Orvanta\\X\\Log", c.opener), c.answer);
  }
  std::string shown;
  std::getline(std::ifstream(seen), shown);
  // The script received the native path, not the Windows path that was passed in.
  EXPECT_EQ(shown, log);

  CTracedirDlg dialog(ui);
  ASSERT_TRUE(dialog.create());
  dialog.input_select(kProductList, 0);
  // Uses the script that exits with 3, so the dialog goes through the real mapping from exit
  // status to message.
  dialog.shell_open = [&](const std::u16string& folder) { return ShellOpenFolder(folder, cases[1].opener); };
  ui.answer_box(IDOK);
  dialog.input_click(kOpenFolderButton);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, ShellOpenErrorText(kShellNoAssociation));
  EXPECT_EQ(ui.boxes()[0].style & 0xF0, MB_ICONERROR);
}

// The deletion dialog over a small log tree.
struct DeleteFixture : DialogFixture {
  std::string logs;
  // The base fixture is complete by now, so the product can be registered in its machine root.
  DeleteFixture() {
    RunCommandLine({u"-p", u"X"});
    logs = root.native("C:\\ProgramData\\Orvanta\\X\\Log");
  }
  // `name` may contain sub-folders, which are created first. The time is set after writing, since
  // writing would set it to now.
  void file(const std::string& name, std::time_t written) {
    std::string path = logs + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
    struct timespec t[2] = {{written, 0}, {written, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), t, 0);
  }
  // Opens the deletion from the log folder dialog and runs `script` in it.
  void run(std::function<void(platform::ui::Dialog&)> script) {
    CTracedirDlg dialog(ui);
    ASSERT_TRUE(dialog.create());
    dialog.input_select(kProductList, 0);
    // The script is handed over before the click, because the click is what opens the modal
    // dialog.
    ui.drive_modal(kDeleteLogDialog, std::move(script));
    dialog.input_click(kDeleteLogsButton);
  }
};

TEST_F(DeleteFixture, OpensWithTodayTheDefaultsAndTheProduct) {
  run([](platform::ui::Dialog& d) {
    EXPECT_EQ(d.text(kAgeText), "all files");
    EXPECT_EQ(d.text(kDatePicker), platform::utf16_to_utf8(FormatLogDate(TodayLocal())));
    EXPECT_EQ(d.text(kExtensionEdit), "zip;log;commlog");
    EXPECT_EQ(d.check(kRecycleCheck), 1);
    EXPECT_EQ(d.text(kApplicationText), "X");
    EXPECT_EQ(d.text(kLogPathText), "C:\\ProgramData\\Orvanta\\X\\Log");
    // A spin step of n moves the date n days back; the picker stops at today.
    d.input_spin(kDateSpin, 3);
    EXPECT_EQ(d.text(kAgeText), "older than 3 days");
    // From three days back to two, which is called "yesterday" because only files from before
    // yesterday are older.
    d.input_spin(kDateSpin, -1);
    EXPECT_EQ(d.text(kAgeText), "older than yesterday");
    // Two days back minus five would be in the future, so the date stops at today, and that means
    // no age limit.
    d.input_spin(kDateSpin, -5);
    EXPECT_EQ(d.text(kAgeText), "all files");
    // A typed date updates the text just as the spin button does; one day back reads "older than
    // today".
    d.input_text(kDatePicker, platform::utf16_to_utf8(FormatLogDate(AddDays(TodayLocal(), -1))));
    EXPECT_EQ(d.text(kAgeText), "older than today");
    // Cancelled, so no question appears and no answer is needed.
    d.input_click(platform::ui::IDCANCEL_BUTTON);
  });
}

TEST_F(DeleteFixture, ThreeDaysBackTakesOnlyOlderFilesForGood) {
  LogDate today = TodayLocal();
  // Ten minutes into the day three days back. It is still taken, so the chosen day itself counts
  // as older.
  file("old.log", LocalMidnight(AddDays(today, -3)) + 600);
  // Shows that sub-folders are searched and that the case of the extension does not matter.
  file("sub/deep/old.ZIP", LocalMidnight(AddDays(today, -10)));
  // One hour before today began, so too new for the limit of three days.
  file("yesterday.log", LocalMidnight(today) - 3600);
  // Old enough, but its extension is not in the list.
  file("old.txt", LocalMidnight(AddDays(today, -10)));
  ui.answer_box(IDYES);
  run([](platform::ui::Dialog& d) {
    d.input_spin(kDateSpin, 3);
    d.set_check(kRecycleCheck, 0);
    d.input_click(platform::ui::IDOK_BUTTON);
    EXPECT_EQ(d.result(), platform::ui::IDOK_BUTTON);
  });
  // The question is the only box; a deletion that succeeds is not announced.
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"2 files found in logpath \"C:\\ProgramData\\Orvanta\\X\\Log\".\nDelete them now?"});
  EXPECT_FALSE(fs::exists(logs + "/old.log"));
  EXPECT_FALSE(fs::exists(logs + "/sub/deep/old.ZIP"));
  // Emptied folders stay, since only files are collected.
  EXPECT_TRUE(fs::is_directory(logs + "/sub/deep"));
  EXPECT_TRUE(fs::exists(logs + "/yesterday.log"));
  EXPECT_TRUE(fs::exists(logs + "/old.txt"));
  // With the check box off, the recycle bin is not even created.
  EXPECT_FALSE(fs::exists(root.native(std::u16string_view(kRecycleBin))));
}

TEST_F(DeleteFixture, OneFileNoKeepsTheDialogOpenYesRecyclesIt) {
  // Written just now and still found, because the dialog starts without an age limit.
  file("a.log", std::time(nullptr));
  ui.answer_box(IDNO);
  ui.answer_box(IDYES);
  run([&](platform::ui::Dialog& d) {
    d.input_click(platform::ui::IDOK_BUTTON);
    // After No the dialog can be used again, and the second click searches and asks once more.
    EXPECT_FALSE(d.ended());
    EXPECT_TRUE(fs::exists(logs + "/a.log"));
    d.input_click(platform::ui::IDOK_BUTTON);
  });
  // A single file has its own wording, "file" and "it".
  EXPECT_EQ(boxTexts(), std::vector<std::string>(2, "1 file found in logpath \"C:\\ProgramData\\Orvanta\\X\\Log\".\nDelete it now?"));
  EXPECT_FALSE(fs::exists(logs + "/a.log"));
  // The recycle check box is on by default, so the bin appears.
  EXPECT_TRUE(fs::exists(root.native(std::u16string_view(kRecycleBin))));
}

TEST_F(DeleteFixture, NoMatchShowsNoFilesFound) {
  // Time 0 is 1970, so age cannot be the reason why it is not found; only the extension is.
  file("a.txt", 0);
  ui.answer_box(IDOK);
  ui.answer_box(IDOK);
  run([](platform::ui::Dialog& d) {
    d.input_click(platform::ui::IDOK_BUTTON);
    // Blanks and a separator give no extension at all, and that matches nothing instead of
    // everything.
    d.input_text(kExtensionEdit, " ; ");
    d.input_click(platform::ui::IDOK_BUTTON);
    EXPECT_FALSE(d.ended());
    // Neither search closed the dialog, so the script has to end it.
    d.input_click(platform::ui::IDCANCEL_BUTTON);
  });
  EXPECT_EQ(boxTexts(), std::vector<std::string>(2, "no files found!"));
}

}  // namespace
}  // namespace tracedir
