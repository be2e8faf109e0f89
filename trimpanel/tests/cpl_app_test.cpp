/*
 * Drives the control panel applet through its exported entry point, as the panel would, with a
 * registry, files and windows that belong to the test. CPlApplet messages lead to the installation
 * value in the registry, to the applet's texts, or to a property sheet. The sheet opens through
 * OpenAppletUi, defined here to supply a headless interface that notes the start page in
 * g_sheetStarts and closes the sheet. AppFixture clears that list and sets up locale, language
 * file and install folder before the test sends its messages. The last test covers the version
 * text alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/cpl_install.h"
#include "app/trimpanel_app.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/test_root.h"
#include "platform/ui/headless_ui.h"
#include "sheet/lumo_property_sheet.h"
#include "trimpanel_shared/language_texts.h"

// Declared by hand with C linkage. The two parameters are pointer-sized because some messages pass
// an address in them and others an index.
extern "C" LONG CPlApplet(void* parent, UINT message, std::intptr_t param1, std::intptr_t param2);

namespace {

// The start page each sheet the applet ran was asked for.
std::vector<int> g_sheetStarts;

}  // namespace

// The applet's windows run headless here; each modal sheet is noted and closed.
std::unique_ptr<platform::ui::Ui> OpenAppletUi(const platform::ui::TemplateSet& templates) {
  auto ui = std::make_unique<platform::ui::HeadlessUi>(templates);
  ui->set_failure_hook([](const std::string& what) { ADD_FAILURE() << what; });
  // Without this hook nothing would end a modal sheet, and the message that opened it would not
  // return. A dialog of another type is noted as -1, so it fails the comparison of start pages
  // instead of passing unseen.
  ui->drive_modal(0, [](platform::ui::Dialog& d) {
    auto* sheet = dynamic_cast<ClumoPropertySheet*>(&d);
    g_sheetStarts.push_back(sheet ? sheet->start_page() : -1);
    d.end_dialog(platform::ui::IDCANCEL_BUTTON);
  });
  return ui;
}

namespace {

struct AppFixture : ::testing::Test {
  platform::TestRoot root;
  std::optional<std::string> oldLcAll;
  AppFixture() {
    // The value is copied before setenv, which may invalidate the pointer that getenv returned.
    if (const char* v = std::getenv("LC_ALL")) oldLcAll = v;
    setenv("LC_ALL", "C", 1);
    // Texts loaded earlier in the process are dropped, so that the next use reads the language
    // file written below under the locale just set.
    ResetLanguageTexts();
    platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir", "C:\\Lumo");
    platform::create_directories("C:\\Lumo\\languages");
    platform::write_file_atomic("C:\\Lumo\\languages\\language_GBR_826.txt",
                                "2;101=Lumo printers with a name longer than thirty-one\r\n"
                                "2;102=Sets up the printers\r\n");
    g_sheetStarts.clear();
  }
  ~AppFixture() override {
    ResetLanguageTexts();
    // A variable that was not set before is removed again, since an empty one would not be the
    // same state.
    if (oldLcAll) setenv("LC_ALL", oldLcAll->c_str(), 1); else unsetenv("LC_ALL");
  }
  static void createCategoryKey(const char* key) {
    platform::RegKey k;
    ASSERT_EQ(k.create(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
  }
  static std::optional<DWORD> categoryValue(const char* key) {
    return platform::reg_get_dword(HKEY_LOCAL_MACHINE, key, kAppletValueName);
  }
};

// CPL_INQUIRE answers with resource numbers, CPL_NEWINQUIRE with the texts themselves. The name
// field has 32 characters including the null, so the long name from the language file ends after
// "longe". Unknown messages and applet numbers other than 0 are answered with 1.
TEST_F(AppFixture, PanelMessagesAndTheirAnswers) {
  createCategoryKey(kCategoryKey);
  EXPECT_EQ(CPlApplet(nullptr, CPL_INIT, 0, 0), 1);
  EXPECT_EQ(categoryValue(kCategoryKey), std::optional<DWORD>(2));  // CPL_INIT installs
  EXPECT_EQ(CPlApplet(nullptr, CPL_GETCOUNT, 0, 0), 1);

  CPLINFO info{};
  EXPECT_EQ(CPlApplet(nullptr, CPL_INQUIRE, 0, reinterpret_cast<std::intptr_t>(&info)), 0);
  EXPECT_EQ(info.idIcon, 1);
  EXPECT_EQ(info.idName, 1);
  EXPECT_EQ(info.idInfo, 1);
  EXPECT_NE(info.lData, 0);

  NEWCPLINFOA newInfo{};
  EXPECT_EQ(CPlApplet(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<std::intptr_t>(&newInfo)), 0);
  EXPECT_EQ(newInfo.dwSize, sizeof(NEWCPLINFOA));
  EXPECT_STREQ(newInfo.szName, "Lumo printers with a name longe");  // cut to 31
  EXPECT_STREQ(newInfo.szInfo, "Sets up the printers");
  EXPECT_STREQ(newInfo.szHelpFile, "");

  struct Case {
    UINT message;
    std::intptr_t p1;
    LONG answer;
  } cases[] = {
      {CPL_SELECT, 0, 0}, {CPL_STOP, 0, 0}, {42, 0, 1},
      {CPL_SELECT, 1, 1},  // no applet 1: refused, not thrown at the panel
      {CPL_DBLCLK, -1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CPlApplet(nullptr, c.message, c.p1, 0), c.answer) << c.message;
  EXPECT_EQ(CPlApplet(nullptr, CPL_EXIT, 0, 0), 0);
}

// A double click opens page 0. CPL_STARTWPARMS passes the page as text: "2" opens page 2, and text
// that is no number falls back to page 0. Its answer for success is 1, whereas CPL_DBLCLK answers
// 0.
TEST_F(AppFixture, OpeningRunsTheSheetOnTheAskedPage) {
  CPlApplet(nullptr, CPL_INIT, 0, 0);
  EXPECT_EQ(CPlApplet(nullptr, CPL_DBLCLK, 0, 0), 0);
  EXPECT_EQ(CPlApplet(nullptr, CPL_STARTWPARMS, 0, reinterpret_cast<std::intptr_t>("2")), 1);
  EXPECT_EQ(CPlApplet(nullptr, CPL_STARTWPARMS, 0, reinterpret_cast<std::intptr_t>("page")), 1);
  EXPECT_EQ(g_sheetStarts, (std::vector<int>{0, 2, 0}));
  EXPECT_EQ(CPlApplet(nullptr, CPL_GETCOUNT, 0, 0), 1);  // a second CPL_INIT adds no applet
}

// The value is changed to 5 between the two installations to tell keeping it from writing 2 again.
// Uninstalling twice returns 0 both times, so a value already gone is no error.
TEST_F(AppFixture, InstallCreatesTheValueOnceUninstallRemovesIt) {
  createCategoryKey(kCategoryKeyOld);  // only the older key is there
  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(categoryValue(kCategoryKeyOld), std::optional<DWORD>(2));
  platform::reg_set_dword(HKEY_LOCAL_MACHINE, kCategoryKeyOld, kAppletValueName, 5);
  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(categoryValue(kCategoryKeyOld), std::optional<DWORD>(5));  // an existing value stays
  EXPECT_EQ(Uninstall(), 0);
  EXPECT_EQ(categoryValue(kCategoryKeyOld), std::nullopt);
  EXPECT_EQ(Uninstall(), 0);
}

// The category keys belong to the system: Install writes into one that exists but creates none,
// and still reports success.
TEST_F(AppFixture, InstallWithoutCategoryKeyDoesNothing) {
  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(categoryValue(kCategoryKey), std::nullopt);
  EXPECT_EQ(categoryValue(kCategoryKeyOld), std::nullopt);
}

// The minor number is padded to two digits, so 1.5 becomes 1.05. A low byte other than 0 in the
// third number adds BETA: 1 does, 0x100 does not. The fourth number has no effect, and without a
// version the text is 0.00.
TEST(VersionText, FromTheFileVersion) {
  struct Case {
    std::optional<platform::ModuleVersion> version;
    const char* text;
  } cases[] = {
      {platform::ModuleVersion{1, 5, 1, 0}, "1.05 x32 BETA"},
      {platform::ModuleVersion{1, 5, 0, 3}, "1.05 x32"},
      {platform::ModuleVersion{2, 12, 0x100, 0}, "2.12 x32"},  // only the low byte counts
      {std::nullopt, "0.00 x32"},
  };
  for (const Case& c : cases) EXPECT_EQ(CTrimpanelApp::FormatVersionText(c.version), c.text);
  EXPECT_EQ(CTrimpanelApp::GetVersionText(), "2.06 x32");  // the build's own number, 2.6.0.12
}

}  // namespace
