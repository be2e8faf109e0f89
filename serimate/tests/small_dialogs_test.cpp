// The language and help dialogs opened from the main dialog: their lists and
// captions by the current language, the language saved and applied on OK, and
// nothing changed on Cancel.
#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "dialogs/help_dlg.h"

namespace {

using namespace nsSerimate::res;
using platform::ui::Dialog;

class SmallDialogsTest : public smtest::DialogFixture {
 protected:
  // Opens the language dialog, records what it showed and picks `choice` (or cancels).
  void ChooseLanguage(const std::string& choice, bool ok = true) {
    // The handler is registered before the click that opens the dialog, because it has to be in
    // place when the modal dialog starts. It first records the untouched state and then selects,
    // so shown.selected is the entry the dialog itself preselected, not `choice`.
    ui.drive_modal(IDD_SELECT_LANGUAGE, [this, choice, ok](Dialog& d) {
      shown.caption = d.caption();
      shown.ok = d.text(1);
      shown.cancel = d.text(2);
      shown.items = {d.item_text(IDC_LANGUAGE_LIST, 0), d.item_text(IDC_LANGUAGE_LIST, 1)};
      shown.selected = d.item_text(IDC_LANGUAGE_LIST, d.cur_sel(IDC_LANGUAGE_LIST));
      shown.focus = d.focus();
      ASSERT_TRUE(d.input_select(IDC_LANGUAGE_LIST, d.find_exact(IDC_LANGUAGE_LIST, choice)));
      // 1 and 2 are the standard identifiers of the OK and Cancel buttons.
      ASSERT_TRUE(d.input_click(ok ? 1 : 2));
    });
    ASSERT_TRUE(dlg->input_click(IDC_LANGUAGE));
  }
  // Opens the help dialog; its caption and lines.
  std::pair<std::string, std::vector<std::string>> Help() {
    std::pair<std::string, std::vector<std::string>> seen;
    ui.drive_modal(IDD_STARTUP_HELP, [&seen](Dialog& d) {
      seen.first = d.caption();
      for (int i = 0; i < d.count(IDC_HELP_LIST); ++i) seen.second.push_back(d.item_text(IDC_HELP_LIST, i));
      ASSERT_TRUE(d.input_click(1));
    });
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot stand
    // in a function that returns one. The handler fills `seen` by reference, so the dialog has to
    // be finished before the return.
    EXPECT_TRUE(dlg->input_click(IDC_HELP));
    return seen;
  }
  // Holds what the last ChooseLanguage call saw; before the first call the texts are empty and the
  // focus is 0.
  struct Shown {
    std::string caption, ok, cancel, selected;
    std::vector<std::string> items;
    int focus = 0;
  } shown;
};

TEST_F(SmallDialogsTest, FromEnglishChoosingGermanSavesAndSwitchesEverything) {
  auto& d = Open();
  // Selects an entry first, so that the -1 expected after the language change proves the list was
  // refilled.
  d.set_cur_sel(IDC_NET_CONF, 1);
  ChooseLanguage("german");
  EXPECT_EQ(shown.caption, "Select Language");
  EXPECT_EQ(shown.ok, "Ok");
  EXPECT_EQ(shown.cancel, "Cancel");
  EXPECT_EQ(shown.items, (std::vector<std::string>{"english", "german"}));
  EXPECT_EQ(shown.selected, "english");
  EXPECT_EQ(shown.focus, IDC_LANGUAGE_LIST);
  EXPECT_EQ(Setting("CONFIGURATION", "Language"), "german");
  EXPECT_EQ(d.GetCurrentLanguage(), "german");
  EXPECT_EQ(d.text(IDC_CLOSE), "Beenden");
  EXPECT_EQ(d.text(IDC_GROUP_TCPIP), "TCP / IP Konfiguration");
  EXPECT_EQ(d.cur_sel(IDC_NET_CONF), -1);  // refilled: no selection until a read or the user
  const auto help = Help();
  EXPECT_EQ(help.first, "Hilfe");
  ASSERT_EQ(help.second.size(), 23u + 38u);
  EXPECT_EQ(help.second[0], "Lumo - Hilfe");
  EXPECT_EQ(help.second[23], "Mirex - Hilfe");
  EXPECT_EQ(help.second.back(), "nicht extra umgestellt werden");
  // The escapes are single bytes, one for each umlaut or sharp s, so the texts are compared in a
  // one-byte character set and not as UTF-8.
  EXPECT_EQ(help.second[60 - 1], "Mirex ab Programmversion 11.20 SP1 sind standardm\xE4\xDFig auf AEDV eingestellt und m\xFCssen");
}

TEST_F(SmallDialogsTest, FromGermanChoosingEnglischSavesItAsListed) {
  // Set before Open, so that the dialog starts in German.
  Setting("CONFIGURATION", "Language", "german");
  auto& d = Open();
  ChooseLanguage("englisch");
  EXPECT_EQ(shown.caption, "Sprachauswahl");
  EXPECT_EQ(shown.ok, "Ok");
  EXPECT_EQ(shown.cancel, "Abbruch");
  EXPECT_EQ(shown.items, (std::vector<std::string>{"deutsch", "englisch"}));
  EXPECT_EQ(shown.selected, "deutsch");
  // The entry is saved as it was listed, "englisch" and not "english". The English captions
  // checked next show that this spelling is understood as well.
  EXPECT_EQ(Setting("CONFIGURATION", "Language"), "englisch");
  EXPECT_EQ(d.text(IDC_CLOSE), "Close");
  const auto help = Help();
  EXPECT_EQ(help.first, "Help");
  // The English Mirex block is two lines shorter than the German one, which makes 59 lines in all.
  ASSERT_EQ(help.second.size(), 23u + 36u);
  EXPECT_EQ(help.second[1], "");
  EXPECT_EQ(help.second[23], "Mirex - Help");
  // The English Mirex block ends with the Lumo version lines.
  EXPECT_EQ(help.second[57], "Lumo program version 12.20 SP1 and higher are set by default to AEPD and");
  EXPECT_EQ(help.second.back(), "don't need to be set to AEDP interface");
}

TEST_F(SmallDialogsTest, CancelChangesNothing) {
  auto& d = Open();
  ChooseLanguage("german", false);
  // The key is still absent: the dialog ran on its default "english" without saving it.
  EXPECT_EQ(Setting("CONFIGURATION", "Language"), "<missing>");
  EXPECT_EQ(d.GetCurrentLanguage(), "english");
  EXPECT_EQ(d.text(IDC_CLOSE), "Close");
}

TEST_F(SmallDialogsTest, AnotherLanguageShowsEnglishTextsAndAnEmptyHelp) {
  Setting("CONFIGURATION", "Language", "Francais");
  auto& d = Open();
  EXPECT_EQ(d.text(IDC_CLOSE), "Close");
  // Help is opened before a language is chosen, since the choice would replace the unknown one.
  // Captions fall back to English for an unknown language, but the help has no such fallback and
  // shows neither caption nor lines.
  const auto help = Help();
  EXPECT_EQ(help.first, "");
  EXPECT_TRUE(help.second.empty());
  ChooseLanguage("english");
  EXPECT_EQ(shown.items, (std::vector<std::string>{"english", "german"}));
  EXPECT_EQ(Setting("CONFIGURATION", "Language"), "english");
}

}  // namespace
