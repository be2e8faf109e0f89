// The property sheet: the printer tree, page sets by model, the root and
// connection views, leaving a changed printer, Apply on a write-protected file,
// the tree's commands and the page-base conversions.
#include <sys/stat.h>

#include "config/clumo_registry.h"
#include "langtexts/language_files.h"
#include "pages/page_general.h"
#include "pages/page_general58.h"
#include "pages/page_info.h"
#include "printers/printer_enum.h"
#include "sheet/prop_page.h"
#include "sheet_fixture.h"

namespace {

using applet_test::SheetFixture;
using platform::ui::ID_APPLY_NOW;
using platform::ui::IDCANCEL_BUTTON;
using platform::ui::IDOK_BUTTON;

constexpr int kGeneral = 2002, kAdvanced = 2003, kAutomat = 2030, kInfo = 2011, kForms = 2012, kGeneral58 = 2025;

TEST(PageBase, FormatFixedAndConversions) {
  EXPECT_EQ(FormatFixed(-5, 1, " mm"), "-0.5 mm");
  EXPECT_EQ(FormatFixed(123, 1, " mm"), "12.3 mm");
  EXPECT_EQ(FormatFixed(0, 1, " mm"), "0.0 mm");
  EXPECT_EQ(FormatFixed(-150, 0, " %"), "-150 %");
  EXPECT_EQ(ClumoPropPage::DotsText(80, 8.0), "64.0");
  EXPECT_EQ(ClumoPropPage::TextToTenths("80.0", 8.0), 100);
  EXPECT_EQ(ClumoPropPage::TextToTenths("-7.9", 8.0), -9);
  // A printer without a resolution gives no division by zero.
  EXPECT_EQ(ClumoPropPage::TextToTenths("80.0", 0.0), 0);
  EXPECT_DOUBLE_EQ(TextToMm("-16.0", 80), -1.995);
  EXPECT_EQ(TextToMm("16.0", 0), 0.0);
}

TEST_F(SheetFixture, TreeListsThePrintersOfTheSystemAndSelectsTheFirst) {
  const std::vector<long> kids = sheet->children(kTreeControl, item("All printers"));
  std::vector<std::string> names;
  for (long k : kids) names.push_back(sheet->tree_item(kTreeControl, k)->text);
  EXPECT_EQ(names, (std::vector<std::string>{"Lumo 58", "Lumo 80", "Mirex"}));
  EXPECT_EQ(sheet->selected_item(kTreeControl), item("Lumo 58"));
  ASSERT_NE(sheet->GetCurrentNode(), nullptr);
  EXPECT_EQ(sheet->GetCurrentNode()->m_nModelType, kModelType58);
  EXPECT_EQ(pages(), (std::vector<int>{kGeneral58, kInfo}));
  EXPECT_EQ(sheet->GetFormsPrinterName(), "Lumo 58");  // the first printer enumerated
  EXPECT_FALSE(sheet->enabled(ID_APPLY_NOW));
}

TEST_F(SheetFixture, PageSetFollowsTheModelAndKeepsTheInfoPage) {
  select("Lumo 80");
  EXPECT_EQ(pages(), (std::vector<int>{kGeneral, kAdvanced, kAutomat, kInfo}));
  EXPECT_EQ(sheet->GetCurrentResolution(), 80);
  ASSERT_TRUE(sheet->set_active_page(3));
  select("Lumo 58");
  EXPECT_EQ(pages(), (std::vector<int>{kGeneral58, kInfo}));
  EXPECT_EQ(sheet->active_index(), 1);
  select("Lumo 80");
  EXPECT_EQ(sheet->active_index(), 3);
  EXPECT_EQ(sheet->Info58Page().text(5060), "Lumo 58");
  EXPECT_EQ(sheet->InfoPage().text(5060), "Lumo 80");
  EXPECT_EQ(sheet->InfoPage().text(5058), "8");
  EXPECT_EQ(sheet->InfoPage().text(5057), "200");
  select("Mirex");
  EXPECT_EQ(sheet->InfoPage().text(5058), "12");
  EXPECT_EQ(sheet->InfoPage().text(5057), "300");
}

// With the shipped German texts installed, the sheet's caption, its tabs and every
// control of every page read real texts.
TEST_F(SheetFixture, ShippedTextsFillTheCaptionTabsAndEveryControl) {
  sheet.reset();
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  ResetLanguageTexts();
  ASSERT_TRUE(langtexts::install_language_files(ORVANTA_LANGUAGE_FILES));
  sheet = std::make_unique<ClumoPropertySheet>(*ui, app);
  ASSERT_TRUE(sheet->create());
  EXPECT_TRUE(sheet->caption().starts_with("Einstellungen der Lumo-Drucker - V")) << sheet->caption();
  EXPECT_NE(ui->templates().find_image(sheet->layout().icon), nullptr);  // the applet's icon
  const auto tabs = [&] {
    std::vector<std::string> captions;
    for (int i = 0; i < sheet->page_count(); ++i)
      captions.push_back(ui->templates().find(sheet->page(i).template_id())->caption);
    return captions;
  };
  const auto expectNoMissingText = [](const platform::ui::Dialog& d) {
    for (int id : d.control_ids()) EXPECT_NE(d.text(id), kTextNotFound) << d.template_id() << " control " << id;
  };
  EXPECT_EQ(tabs(), (std::vector<std::string>{"Allgemein", "Info"}));
  select("Lumo 80");
  EXPECT_EQ(tabs(), (std::vector<std::string>{"Allgemein", "Erweitert", "Automat", "Info"}));
  EXPECT_EQ(sheet->text(ID_APPLY_NOW), "\xDC" "bernehmen");
  expectNoMissingText(*sheet);
  for (int i = 0; i < sheet->page_count(); ++i) expectNoMissingText(sheet->page(i));
  setenv("LC_ALL", "C", 1);  // as the fixture sets it for the tests after this one
}

TEST_F(SheetFixture, RootAndConnectionShowTheFormsPageBehindAPicture) {
  const platform::ui::Rect printerOk = sheet->rect(IDOK_BUTTON);
  select("All printers");
  EXPECT_EQ(sheet->Mode(), kModeRoot);
  EXPECT_EQ(pages(), std::vector<int>{kForms});
  EXPECT_EQ(sheet->GetCurrentNode(), nullptr);
  EXPECT_EQ(sheet->GetCurrentResolution(), -10);
  for (int id : {IDCANCEL_BUTTON, ID_APPLY_NOW, kDefaultsButton, kConnectionPicture}) EXPECT_FALSE(sheet->visible(id)) << id;
  EXPECT_TRUE(sheet->visible(kRootPicture));
  EXPECT_FALSE(sheet->tabs_visible());
  EXPECT_EQ(sheet->rect(IDOK_BUTTON), sheet->rect(kDefaultsButton));
  // The stand-in keeps no connections: a record of one is handed to the tree.
  char id[] = "{remote}", name[] = "\\\\host\\Lumo", driver[] = "Lumo-80", port[] = "";
  LumoPrinterRecord connection{id, name, driver, port, 1, 80, 832, 1, 0, 0};
  sheet->Tree().FillTree(&connection, 1, true);
  EXPECT_EQ(sheet->selected_item(kTreeControl), item("\\\\host\\Lumo"));
  EXPECT_EQ(sheet->Mode(), kModeConnection);
  EXPECT_TRUE(sheet->visible(kConnectionPicture));
  EXPECT_FALSE(sheet->visible(kRootPicture));
  sheet->ReloadPrinters(true);
  select("Lumo 80");
  EXPECT_EQ(sheet->rect(IDOK_BUTTON), printerOk);
  EXPECT_TRUE(sheet->visible(ID_APPLY_NOW));
  EXPECT_TRUE(sheet->tabs_visible());
}

TEST_F(SheetFixture, LeavingAChangedPrinterAsksAndSavesOnlyOnYes) {
  select("Lumo 80");
  const std::string before = cfgBytes("Lumo 80");
  ASSERT_TRUE(sheet->GeneralPage().input_click(5024));
  ASSERT_TRUE(sheet->enabled(ID_APPLY_NOW));
  ui->answer_box(platform::IDNO);
  select("Mirex");
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].text, "Save the changes of Lumo 80?");
  EXPECT_EQ(ui->boxes()[0].caption, "Printer changed");
  EXPECT_EQ(cfgBytes("Lumo 80"), before);
  EXPECT_FALSE(sheet->enabled(ID_APPLY_NOW));

  select("Lumo 80");
  ASSERT_TRUE(sheet->GeneralPage().input_click(5024));
  ui->answer_box(platform::IDYES);
  ui->answer_box(platform::IDOK);  // the printer's form is no label form: reported, keys saved
  select("Mirex");
  EXPECT_EQ(ui->boxes().at(2).text.substr(0, 18), "Not a label form.\r");
  EXPECT_EQ(cfgValue("Lumo 80", "GWA9_DRUCKTECHNIK"), "1");
}

TEST_F(SheetFixture, OkOnAWriteProtectedFileReportsAndClosesWithoutSaving) {
  select("Lumo 80");
  ASSERT_TRUE(sheet->GeneralPage().input_click(5024));
  const std::string before = cfgBytes("Lumo 80");
  ASSERT_EQ(chmod(platform::to_native_path(cfgPath("Lumo 80")).c_str(), 0444), 0);
  ui->answer_box(platform::IDOK);
  sheet->press_ok();
  EXPECT_TRUE(sheet->ended());
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].text, "The settings cannot be saved.");
  EXPECT_EQ(ui->boxes()[0].caption, "Error");
  EXPECT_EQ(cfgBytes("Lumo 80"), before);
  EXPECT_EQ(sheet->GeneralPage().check(5024), 0);  // reloaded from the file
}

// The 58 model's General page reports the file it cannot write as well: its
// changes are not dropped without a word.
TEST_F(SheetFixture, OkOnAWriteProtectedFileOfThe58ModelReportsItToo) {
  select("Lumo 58");
  ui->answer_box(platform::IDOK);  // the note that the printer must be restarted
  ASSERT_TRUE(sheet->General58Page().input_click(5034));
  ASSERT_TRUE(sheet->enabled(ID_APPLY_NOW));
  const std::string before = cfgBytes("Lumo 58");
  ASSERT_EQ(chmod(platform::to_native_path(cfgPath("Lumo 58")).c_str(), 0444), 0);
  ui->answer_box(platform::IDOK);
  sheet->press_ok();
  EXPECT_TRUE(sheet->ended());
  ASSERT_EQ(ui->boxes().size(), 2u);
  EXPECT_EQ(ui->boxes()[1].text, "The settings cannot be saved.");
  EXPECT_EQ(ui->boxes()[1].caption, "Error");
  EXPECT_EQ(cfgBytes("Lumo 58"), before);
  EXPECT_EQ(sheet->General58Page().check(5034), 0);  // reloaded from the file
}

TEST_F(SheetFixture, PortToolGetsThePortAsOneArgument) {
  select("Lumo 80");
  sheet->ConfigurePort();
  ASSERT_EQ(started.size(), 1u);
  // The name the port tool is installed under, as the port monitor starts it.
  EXPECT_EQ(started[0].program, platform::expand_environment("%WINDIR%\\System32\\Setwright"));
  EXPECT_EQ(started[0].args, (std::vector<std::string>{"-ConfigPort", "TEST1"}));
  EXPECT_TRUE(started[0].wait);
  EXPECT_FALSE(started[0].elevate);
  EXPECT_TRUE(sheet->window_enabled());
  EXPECT_TRUE(ui->boxes().empty());
}

// A port tool that cannot be started is reported, never passed over in silence.
TEST_F(SheetFixture, PortToolThatCannotStartIsReported) {
  select("Lumo 80");
  SetProcessStarter([](const std::string&, const std::vector<std::string>&, bool, bool) {
    platform::set_last_error(ERROR_FILE_NOT_FOUND);
    return false;
  });
  ui->answer_box(platform::IDOK);
  sheet->ConfigurePort();
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].text, platform::error_text(ERROR_FILE_NOT_FOUND) + " [Lumo 80]");
  EXPECT_TRUE(sheet->window_enabled());
}

// A right click selects the printer as a click does: the pages follow it.
TEST_F(SheetFixture, RightClickSwitchesThePagesToThePrinter) {
  select("Lumo 80");
  ui->answer_menu(0);
  ASSERT_TRUE(sheet->input_right_click(kTreeControl, item("Lumo 58"), 10, 10));
  EXPECT_EQ(sheet->selected_item(kTreeControl), item("Lumo 58"));
  EXPECT_EQ(pages(), (std::vector<int>{kGeneral58, kInfo}));
  EXPECT_EQ(*sheet->GetCurrentPrinterName(), "Lumo 58");
}

TEST_F(SheetFixture, TreeCommandsStartThePrinterDialogsWithTheNameAsOneArgument) {
  select("Lumo 80");
  ui->answer_menu(8);
  ASSERT_TRUE(sheet->input_right_click(kTreeControl, item("Lumo 80"), 321, 456));
  ASSERT_EQ(ui->menus().size(), 1u);
  EXPECT_EQ(ui->menus()[0].x, 321);  // where the mouse was
  EXPECT_EQ(ui->menus()[0].y, 456);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].args, (std::vector<std::string>{"printui.dll,PrintUIEntry", "/o", "/n", "Lumo 80"}));
  sheet->Tree().OnLButtonDblClk(item("Mirex"));
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[1].args.back(), "Mirex");
  EXPECT_FALSE(started[1].wait);
}

TEST_F(SheetFixture, DeletingAPrinterRemovesItsFileAndRefillsTheTree) {
  select("Mirex");
  ASSERT_TRUE(platform::file_exists(cfgPath("Mirex")));
  ui->answer_box(platform::IDYES);
  sheet->Tree().RunMenuCommand(4);
  EXPECT_EQ(item("Mirex"), 0);
  EXPECT_FALSE(platform::file_exists(cfgPath("Mirex")));
  EXPECT_EQ(sheet->selected_item(kTreeControl), item("Lumo 58"));

  // Answered No: nothing is deleted.
  select("Lumo 80");
  ui->answer_box(platform::IDNO);
  sheet->Tree().RunMenuCommand(4);
  ASSERT_EQ(ui->boxes().size(), 2u);
  EXPECT_EQ(ui->boxes()[1].caption, "Lumo 80");
  EXPECT_TRUE(platform::file_exists(cfgPath("Lumo 80")));

  // A printer whose file is missing is deleted all the same; the missing file is
  // reported with the printer's name and the tree is not refilled.
  ASSERT_TRUE(platform::delete_file(cfgPath("Lumo 80")));
  const long before = item("Lumo 80");
  ui->answer_box(platform::IDYES);
  ui->answer_box(platform::IDOK);
  sheet->Tree().RunMenuCommand(4);
  ASSERT_EQ(ui->boxes().size(), 4u);
  EXPECT_EQ(ui->boxes()[3].text, platform::error_text(ERROR_FILE_NOT_FOUND) + " [Lumo 80]");
  EXPECT_EQ(ui->boxes()[3].caption, LanguageText(PanelText::DeletePrinter));
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  EXPECT_FALSE(platform::OpenPrinterW(u"Lumo 80", &h, &defaults));
  EXPECT_EQ(item("Lumo 80"), before);
}

TEST_F(SheetFixture, UpdateTakesOverANewNameAndResolutionByIdentity) {
  select("Lumo 80");
  // The stand-in cannot rename a printer: the enumeration's record is handed over.
  ClumoPrinterNode node = *sheet->GetCurrentNode();
  std::string id = node.m_strId, name = "Lumo 80 new", driver = node.m_strDriverName, port = node.m_strPortName;
  LumoPrinterRecord record{id.data(), name.data(), driver.data(), port.data(), 1, 118, 1228, 1, 0, 1};
  const long before = item("Lumo 80");
  sheet->Tree().FillTree(&record, 1, false);
  EXPECT_EQ(item("Lumo 80 new"), before);
  EXPECT_EQ(sheet->GetCurrentPrinterName() ? *sheet->GetCurrentPrinterName() : "", "Lumo 80 new");
  EXPECT_EQ(sheet->GetCurrentResolution(), 118);
  EXPECT_EQ(sheet->GetFormsPrinterName(), "Lumo 80 new");
  EXPECT_EQ(sheet->InfoPage().text(5060), "Lumo 80 new");
  EXPECT_EQ(sheet->InfoPage().text(5057), "300");
}

}  // namespace
