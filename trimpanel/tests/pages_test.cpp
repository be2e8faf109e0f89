// The settings pages against the definition files and the spooler: what each page
// shows for the keys of a file and the bytes it writes back on Apply.
#include <map>

#include "config/clumo_registry.h"
#include "pages/page_advanced.h"
#include "pages/page_automat.h"
#include "pages/page_general.h"
#include "pages/page_general58.h"
#include "pages/page_info.h"
#include "pages/printer_defaults.h"
#include "sheet_fixture.h"

namespace {

using platform::ui::ID_APPLY_NOW;

// General page controls.
constexpr int kModeOne = 5033, kModeTwo = 5034, kTechnique = 5024, kBacking = 5036, kBarrier1 = 5039,
              kFeedText = 5001, kFeedSlider = 5041, kFeedMax = 5005, kEditH = 5043, kFormList = 5058;

// Adds helpers to the sheet fixture so that a test can prepare a printer's file or its spooler
// settings, reload the pages by selecting the printer, press Apply, and then read back both
// stores.
struct PagesFixture : applet_test::SheetFixture {
  // Writes keys into the printer's file and shows the printer again.
  void setKeys(const std::string& printer, const std::map<std::string, std::string>& keys,
               const std::vector<std::string>& remove = {}) {
    // An ASSERT in this helper leaves only the helper, not the calling test, so a failed open is
    // reported while the test body runs on with the old file.
    ClumoRegistry file;
    ASSERT_EQ(file.Open(printer.c_str(), nullptr, 0), ClumoRegistry::kReadWrite);
    for (const auto& [k, v] : keys) file.SetValue(k.c_str(), v.c_str());
    // Removal comes after writing, so a key named in both arguments ends up missing.
    for (const auto& k : remove) file.DeleteValue(k.c_str());
    // The file has to be closed before the printer is selected again, because the pages are
    // expected to show what has just been written.
    ASSERT_TRUE(file.Close());
    // Going by way of another entry makes the second select a real change of selection, even when
    // the printer was already the current one.
    select("All printers");
    select(printer);
  }
  // Apply as the sheet's button, answering the form box of a printer whose
  // current form is no label form.
  void apply(bool formBox = true) {
    // The answer is queued before the click because the box opens while Apply is being handled.
    if (formBox) ui->answer_box(platform::IDOK);
    ASSERT_TRUE(sheet->input_click(ID_APPLY_NOW));
    // A queued answer that no box took fails here, so the default argument also claims that the
    // form box did appear; pass false where none is expected.
    EXPECT_EQ(ui->unused_answers(), 0u);
  }
  ClumoPropPageGeneral& general() { return sheet->GeneralPage(); }
  // The printer's default settings as the spooler keeps them.
  static DEVMODEW defaultSettings(const std::string& printer) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    const std::u16string name = platform::cp1252_to_utf16(printer);
    // The zeroed structure is also the result for a printer that cannot be opened or holds no
    // settings, so a caller sees zeros then and no failure.
    DEVMODEW dm{};
    if (!platform::OpenPrinterW(name.c_str(), &h, &all)) return dm;
    DWORD needed = 0;
    // The first call has no buffer and serves only to learn the size; the second one fetches the
    // data.
    platform::GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    // The settings pointer leads into the local buffer, so the structure is copied out before the
    // buffer goes. Only the fixed DEVMODEW part is copied, not any driver data behind it.
    if (needed && platform::GetPrinterW(h, 2, buffer.data(), needed, &needed))
      if (const DEVMODEW* p = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode) dm = *p;
    platform::ClosePrinter(h);
    return dm;
  }
  // Gives the printer default settings with that paper-size number and form name
  // (and, for a user-defined size, its width and length in tenths of a millimetre).
  static void setDefaultForm(const std::string& printer, short paperSize, const std::u16string& form,
                             short width = 0, short length = 0) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    const std::u16string name = platform::cp1252_to_utf16(printer);
    ASSERT_TRUE(platform::OpenPrinterW(name.c_str(), &h, &all));
    DWORD needed = 0;
    platform::GetPrinterW(h, 2, nullptr, 0, &needed);
    // The block read here is changed in place and handed back whole, so settings the helper does
    // not touch keep their values.
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(platform::GetPrinterW(h, 2, buffer.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    ASSERT_NE(info->pDevMode, nullptr);
    // The flags are added to those already set; assigning them would mark the other settings as
    // not given.
    info->pDevMode->dmFields |= DM_PAPERSIZE | DM_FORMNAME;
    info->pDevMode->dmPaperSize = paperSize;
    // The whole array is cleared first, so a short name leaves no tail of a longer one and stays
    // terminated. The name passed in must therefore be shorter than the array.
    std::fill(std::begin(info->pDevMode->dmFormName), std::end(info->pDevMode->dmFormName), 0);
    std::copy(form.begin(), form.end(), info->pDevMode->dmFormName);
    // Zero means that the size is left as it is, which suits forms known by number or name.
    if (width) info->pDevMode->dmPaperWidth = width;
    if (length) info->pDevMode->dmPaperLength = length;
    // With no security descriptor given, SetPrinter at level 2 changes the settings and leaves the
    // printer's security alone.
    info->pSecurityDescriptor = nullptr;
    EXPECT_TRUE(platform::SetPrinterW(h, 2, buffer.data(), 0));
    platform::ClosePrinter(h);
  }
};

// The hidden text 5059 of the general pages tells the paper-size number and the
// form name the printer's settings hold; a user-defined size sets none.
TEST_F(PagesFixture, GeneralPagesShowTheDefaultFormInTheirHiddenDebugText) {
  // Control numbers belong to one page only: 5059 is the hidden text here, but the printable width
  // on the info page.
  constexpr int kDebugText = 5059;
  struct Case {
    const char* printer;
    short paperSize;
    std::u16string form;
    const char* debug;
  };
  // With the name empty, the page falls back to the model's maximum form, so number 9 on the Lumo
  // 80 gives "9: Orvanta Lumo-80/160 Maximum". With 256 the text stays empty even though a name is
  // stored.
  const Case cases[] = {
      {"Lumo 80", 256, u"Custom", ""},
      {"Lumo 80", 9, u"A4", "9: A4"},
      {"Lumo 80", 9, u"", "9: Orvanta Lumo-80/160 Maximum"},
      {"Lumo 58", 11, u"", "11: Orvanta Lumo-58 Maximum"},
      {"Mirex", 120, u"Label 62 x 40", "120: Label 62 x 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debug);
    setDefaultForm(c.printer, c.paperSize, c.form);
    select("All printers");
    select(c.printer);
    // The Lumo 58 has its own general page of another class. The cast gives both branches the
    // common dialog type that the conditional needs.
    platform::ui::Dialog& page = std::string(c.printer) == "Lumo 58"
                                     ? static_cast<platform::ui::Dialog&>(sheet->General58Page())
                                     : general();
    EXPECT_EQ(page.text(kDebugText), c.debug);
    EXPECT_FALSE(page.visible(kDebugText));
  }
}

// Two radios and the backing box stand for four stored values. 0 is mode two with backing and 2 is
// mode two without it; 3 and 1 both load as mode one, and 3 is saved as 1.
TEST_F(PagesFixture, GeneralOutputModeRoundTrip) {
  struct Case {
    const char* stored;
    int checked;  // radio checked
    int backing;
    const char* saved;
  } cases[] = {{"0", kModeTwo, 1, "0"}, {"2", kModeTwo, 0, "2"}, {"3", kModeOne, 0, "1"}, {"1", kModeOne, 0, "1"}};
  for (const Case& c : cases) {
    setKeys("Lumo 80", {{"GWA2_DRUCKAUSGABE", c.stored}});
    EXPECT_EQ(general().check(c.checked), 1) << c.stored;
    EXPECT_EQ(general().check(kBacking), c.backing) << c.stored;
    EXPECT_EQ(general().IsOutputModeOne(), c.checked == kModeOne) << c.stored;
    // No control was touched, so the change is reported by hand before Apply is pressed.
    general().OnChange();
    apply();
    EXPECT_EQ(cfgValue("Lumo 80", "GWA2_DRUCKAUSGABE"), c.saved) << c.stored;
  }
}

// At 80 dots per 10 mm, a stored feed of 80.0 dots shows as 10.0 mm and an offset of -16.0 dots as
// -2.0 mm. Applying without an edit must give the same dots again, so the conversion may not
// drift.
TEST_F(PagesFixture, GeneralConvertsDotsAndMillimetresAtThePrintersResolution) {
  setKeys("Lumo 80", {{"GL2D_ETIKET_VORSCHUB", "80.0"}, {"GLAE_DRUCKBILD_OFFSET_HORIZ", "-16.0"}});
  EXPECT_EQ(general().text(kFeedMax), "+ 50 mm");
  // The slider counts tenths of a millimetre, so -50 to 500 is -5 to 50 mm and its upper end
  // agrees with the "+ 50 mm" text.
  EXPECT_EQ(general().range(kFeedSlider), (std::pair<int, int>{-50, 500}));
  EXPECT_EQ(general().text(kFeedText), "10.0 mm");
  EXPECT_EQ(general().text(kEditH), "-2.0");
  general().OnChange();
  apply();
  EXPECT_EQ(cfgValue("Lumo 80", "GL2D_ETIKET_VORSCHUB"), "80.0");
  EXPECT_EQ(cfgValue("Lumo 80", "GLAE_DRUCKBILD_OFFSET_HORIZ"), "-16.0");
  EXPECT_EQ(cfgValue("Lumo 80", "GL2A_DRUCKBILD_OFFSET_VERT"), "0.0");

  select("Mirex");  // 300 dpi: 118 dots per 10 mm
  EXPECT_EQ(general().text(kFeedMax), "+ 33 mm");
  EXPECT_EQ(general().range(kFeedSlider), (std::pair<int, int>{-50, 330}));
}

// Slider positions are tenths of a millimetre. Those close to zero are pulled to it so that no
// feed is easy to hit: -7 becomes 0.0 mm, while -8 is kept as -0.8 mm.
TEST_F(PagesFixture, GeneralFeedSliderSnapsToZeroNearIt) {
  select("Lumo 80");
  for (auto [to, shown] : {std::pair{6, "0.0 mm"}, {-7, "0.0 mm"}, {-8, "-0.8 mm"}, {100, "10.0 mm"}}) {
    ASSERT_TRUE(general().input_scroll(kFeedSlider, to));
    EXPECT_EQ(general().text(kFeedText), shown) << to;
  }
  EXPECT_TRUE(sheet->enabled(ID_APPLY_NOW));
}

TEST_F(PagesFixture, GeneralOutputModeOneSavesNoFeedWithoutCutter) {
  // The printer starts in mode two with a feed and a barrier setting, so the zeros expected after
  // the switch to mode one can only come from the page clearing them.
  setKeys("Lumo 80", {{"GWA2_DRUCKAUSGABE", "2"}, {"GW6C_ABNAHME_LS", "1"}, {"GL2D_ETIKET_VORSCHUB", "80.0"}});
  EXPECT_EQ(general().check(kBarrier1), 1);
  ASSERT_TRUE(general().input_click(kModeOne));
  EXPECT_FALSE(general().enabled(kBacking));
  EXPECT_FALSE(general().enabled(kFeedSlider));
  apply();
  EXPECT_EQ(cfgValue("Lumo 80", "GWA2_DRUCKAUSGABE"), "1");
  EXPECT_EQ(cfgValue("Lumo 80", "GW6C_ABNAHME_LS"), "0");
  EXPECT_EQ(cfgValue("Lumo 80", "GL2D_ETIKET_VORSCHUB"), "0.0");

  // Output mode 1 is still in the file from the Apply above. Only the cutter key differs now, and
  // it alone keeps the feed slider enabled and the 80.0 dots stored.
  setKeys("Lumo 80", {{"GL2D_ETIKET_VORSCHUB", "80.0"}, {"GWE8_SCHNEIDVORR_ENA", "1"}});
  EXPECT_TRUE(general().enabled(kFeedSlider));
  general().OnChange();
  apply();
  EXPECT_EQ(cfgValue("Lumo 80", "GL2D_ETIKET_VORSCHUB"), "80.0");
}

TEST_F(PagesFixture, GeneralStoresTheChosenLabelFormAsThePrintersDefault) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(platform::OpenPrinterW(u"Lumo 80", &h, &all));
  std::u16string n = u"Label 62 x 40";
  // Form sizes are in thousandths of a millimetre, so 62000 by 40000 is 62 x 40 mm. The form is
  // added before the printer is selected, so that the page's list can contain it.
  FORM_INFO_1W f{FORM_USER, n.data(), {62000, 40000}, {0, 0, 62000, 40000}};
  ASSERT_TRUE(platform::AddFormW(h, 1, reinterpret_cast<LPBYTE>(&f)));
  select("Lumo 80");
  const int index = general().find_exact(kFormList, "Label 62 x 40");
  ASSERT_GE(index, 0);
  ASSERT_TRUE(general().input_select(kFormList, index));
  general().input_click(kTechnique);
  // A label form is current, so Apply has nothing to ask; an answer queued here would stay unused
  // and fail the helper.
  apply(false);
  EXPECT_TRUE(ui->boxes().empty());
  EXPECT_EQ(cfgValue("Lumo 80", "GWA9_DRUCKTECHNIK"), "1");
  DWORD needed = 0;
  platform::GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(platform::GetPrinterW(h, 2, buffer.data(), needed, &needed));
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode;
  ASSERT_NE(dm, nullptr);
  EXPECT_EQ(std::u16string(dm->dmFormName), u"Label 62 x 40");
  // The paper-size number is taken from the page's own label list, as the test does not choose the
  // number of a form it adds.
  EXPECT_EQ(dm->dmPaperSize, general().Labels().FindLabel("Label 62 x 40")->m_nNumber);
  // The sum is 0x10000 + 0x2000 + 0x400 + 0x2. The exact comparison also fails if Apply marks a
  // further setting as given.
  EXPECT_EQ(dm->dmFields, 0x12402u) << "form name, vertical resolution, print quality, paper size";
  platform::ClosePrinter(h);
  EXPECT_EQ(general().item_text(kFormList, general().cur_sel(kFormList)), "Label 62 x 40");

  // The 58 model stores the form name and paper size only.
  select("Lumo 58");
  Clumo58PropPageGeneral& page58 = sheet->General58Page();
  // The form was added through the Lumo 80's handle, yet it is expected in the list of the Lumo 58
  // as well.
  const int index58 = page58.find_exact(kFormList, "Label 62 x 40");
  ASSERT_GE(index58, 0);
  ASSERT_TRUE(page58.input_select(kFormList, index58));
  apply(false);
  const DEVMODEW dm58 = defaultSettings("Lumo 58");
  EXPECT_EQ(std::u16string(dm58.dmFormName), u"Label 62 x 40");
  EXPECT_EQ(dm58.dmFields, 0x10002u);
}

TEST_F(PagesFixture, AccessLevelZeroLocksTheGeneralPageAndRefusesPreferences) {
  // The level is lowered before the printer is selected, so the page is loaded under it.
  app.m_securityMgr.m_nLevel = 0;
  select("Mirex");
  for (int id : {kModeOne, kModeTwo, kTechnique, kBacking, kFeedSlider, kEditH, kFormList})
    EXPECT_FALSE(general().enabled(id)) << id;
  ui->answer_box(platform::IDOK);
  // The handler is called directly, so the refusal is tested in the handler itself and does not
  // rest on a disabled control.
  general().OnChooseForm();
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].text, "The settings cannot be saved.");
}

// A user-defined size is listed as its size with the user's decimal separator;
// Apply refuses it as no label form, with the permitted range, leaves the
// printer's settings as they were and saves the keys all the same.
TEST_F(PagesFixture, UserDefinedSizeIsListedAndRefusedWithTheRange) {
  app.m_cDecimalSeparator = ',';
  // 625 and 400 are tenths of a millimetre, hence "62,5mm x 40,0mm" below. In the thousandths of
  // the message this is 62500 by 40000, inside the printed range: it is refused for being no label
  // form, not for its size.
  setDefaultForm("Lumo 80", 256, u"", 625, 400);
  select("All printers");
  select("Lumo 80");
  EXPECT_EQ(general().item_text(kFormList, general().cur_sel(kFormList)), "62,5mm x 40,0mm");
  ASSERT_TRUE(general().input_click(kTechnique));
  apply();
  ASSERT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(ui->boxes()[0].text, "Not a label form.\r\nRange: 30000 < x < 168000 / 20000 < y < 500000");
  EXPECT_EQ(ui->boxes()[0].caption, "Error");
  EXPECT_EQ(ui->boxes()[0].style, platform::MB_OK | platform::MB_ICONERROR);
  EXPECT_EQ(cfgValue("Lumo 80", "GWA9_DRUCKTECHNIK"), "1");
  const DEVMODEW dm = defaultSettings("Lumo 80");
  EXPECT_EQ(dm.dmPaperSize, 256);
  EXPECT_EQ(dm.dmPaperWidth, 625);
  EXPECT_EQ(dm.dmPaperLength, 400);
}

// The printing-preferences dialog cancelled: nothing is stored and no box comes,
// at either access level; confirmed at full access, the settings are stored.
TEST_F(PagesFixture, PreferencesStoreOnlyWhenConfirmed) {
  struct Case {
    int level;
    LONG answer;
    short resolution;  // the printer's afterwards
    size_t boxes;
  } cases[] = {{2, 2, 203, 0}, {0, 2, 203, 0}, {0, 1, 203, 1}, {2, 1, 300, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", answer " << c.answer);
    app.m_securityMgr.m_nLevel = c.level;
    select("All printers");
    select("Lumo 80");
    // Boxes add up over the cases, so each case is measured against the count before it.
    const size_t before = ui->boxes().size();
    // The resolution is changed even when the answer is cancel, which shows that a cancelled edit
    // is dropped. The function refers to the loop's case and is therefore taken out again below
    // before the next round.
    SetPreferencesDialog([&c](const std::string&, DEVMODEW& dm) -> LONG {
      dm.dmYResolution = 300;
      return c.answer;
    });
    if (c.boxes) ui->answer_box(platform::IDOK);
    general().OnChooseForm();
    SetPreferencesDialog(nullptr);
    EXPECT_EQ(ui->boxes().size(), before + c.boxes);
    EXPECT_EQ(defaultSettings("Lumo 80").dmYResolution, c.resolution);
  }
}

TEST_F(PagesFixture, AdvancedSpeedCutterAndSaturation) {
  // 3 stands for cutter present and active together, so both boxes are checked. The value 2, used
  // further down, lacks the cutter and is saved as 0.
  setKeys("Lumo 80", {{"GWE8_SCHNEIDVORR_ENA", "3"}, {"GL9A_DRU_SATURATION_TTF", "7"}});
  ClumoPropPageAdvanced& adv = sheet->AdvancedPage();
  EXPECT_EQ(adv.check(5033), 1);
  EXPECT_EQ(adv.check(5034), 1);
  // Positions one step from 150 snap to it, while 148 and 152 stay. The last position, 152, is the
  // speed that Apply has to write below.
  for (auto [to, at] : {std::pair{149, 150}, {151, 150}, {148, 148}, {152, 152}}) {
    ASSERT_TRUE(adv.input_scroll(5049, to));
    EXPECT_EQ(adv.pos(5049), at) << to;
  }
  // One slider feeds two saturation keys: the 7 stored for the second is replaced by -20 just like
  // the first.
  ASSERT_TRUE(adv.input_scroll(5060, -20));
  EXPECT_EQ(adv.text(5009), "-20 %");
  ASSERT_TRUE(adv.input_click(5033));  // no cutter: active goes too
  EXPECT_EQ(adv.check(5034), 0);
  EXPECT_FALSE(adv.enabled(5034));
  apply();
  EXPECT_EQ(cfgValue("Lumo 80", "GL5F_DRUCK_GESCHW"), "152");
  EXPECT_EQ(cfgValue("Lumo 80", "GL97_DRU_SATURATION_DT"), "-20");
  EXPECT_EQ(cfgValue("Lumo 80", "GL9A_DRU_SATURATION_TTF"), "-20");
  EXPECT_EQ(cfgValue("Lumo 80", "GWE8_SCHNEIDVORR_ENA"), "0");

  // In output mode 1 the page does not carry over the stored offset and reverse keys; both must
  // come out as zero after Apply.
  setKeys("Lumo 80", {{"GWE8_SCHNEIDVORR_ENA", "2"}, {"GWA2_DRUCKAUSGABE", "1"}, {"GW97_REVERSBETRIEB", "1"},
                      {"GL69_ETIKET_LS_VKOFFSET", "16.0"}});
  EXPECT_EQ(adv.check(5033), 0);
  EXPECT_FALSE(adv.enabled(5051));  // output mode 1
  adv.OnChange();
  apply();
  EXPECT_EQ(cfgValue("Lumo 80", "GWE8_SCHNEIDVORR_ENA"), "0");
  EXPECT_EQ(cfgValue("Lumo 80", "GL69_ETIKET_LS_VKOFFSET"), "0.0");
  EXPECT_EQ(cfgValue("Lumo 80", "GW97_REVERSBETRIEB"), "0");
}

// Windows other than NT have no turn by 180 degrees (its group and radios are
// hidden and the page saves the key on) and no form names in the printer's
// settings (the General page shows the form as unknown and cannot change it).
TEST_F(PagesFixture, OlderWindowsHaveNoTurnAndNoFormNames) {
  setDefaultForm("Lumo 80", 9, u"A4");
  // The sheet is built anew so that its pages are created under the changed platform number.
  // References to pages of the old sheet end here, which is why the advanced page is fetched only
  // afterwards.
  sheet.reset();
  app.m_dwPlatformId = 1;
  sheet = std::make_unique<ClumoPropertySheet>(*ui, app);
  ASSERT_TRUE(sheet->create());
  setKeys("Lumo 80", {{"GW9B_180GRAD_ETIKET", "0"}});
  EXPECT_EQ(general().item_text(kFormList, general().cur_sel(kFormList)), LanguageText(PanelText::FormUnknown));
  EXPECT_EQ(general().text(5059), "");
  EXPECT_FALSE(general().enabled(kFormList));
  ClumoPropPageAdvanced& adv = sheet->AdvancedPage();
  for (int id : {5053, 5026, 5027, 5054, 5055}) EXPECT_FALSE(adv.visible(id)) << id;
  adv.OnChange();
  // The default argument holds here too: an unknown form still brings up the form box on Apply.
  apply();
  EXPECT_EQ(cfgValue("Lumo 80", "GW9B_180GRAD_ETIKET"), "1");
}

TEST_F(PagesFixture, AutomatWritesOrRemovesTheSequenceKeys) {
  const std::vector<std::string> keys{"CONFIG_AUTOMATENABLAUF_ENABLED", "CONFIG_LAYOUT_NR", "CONFIG_LOGO_NR",
                                      "CONFIG_REMOTE_BETRIEBSART", "CONFIG_MIREXP_LABELLING_POS"};
  // With all five keys removed, the page must load with the sequence switched off and its fields
  // locked.
  setKeys("Lumo 80", {}, keys);
  ClumoPropPageAutomat& page = sheet->AutomatPage();
  EXPECT_EQ(page.check(5123), 0);
  EXPECT_FALSE(page.enabled(5118));
  ASSERT_TRUE(page.input_click(5123));
  ASSERT_TRUE(page.input_click(5126));
  EXPECT_TRUE(page.enabled(5128));
  ASSERT_TRUE(page.input_click(5129));
  ASSERT_TRUE(page.input_click(5114));
  EXPECT_FALSE(page.enabled(5128));  // choice kept, still saved
  ASSERT_TRUE(page.input_text(5118, "7"));
  ASSERT_TRUE(page.input_text(5119, "1234"));
  apply();
  // The values pair with the key list by position, so the two lists must stay in the same order.
  const std::vector<std::string> expected{"1", "7", "1234", "0", "1"};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(cfgValue("Lumo 80", keys[i]), expected[i]) << keys[i];

  // Switching the sequence off deletes the keys instead of writing zeros; "<missing>" tells an
  // absent key from an empty or zero one.
  ASSERT_TRUE(page.input_click(5123));
  apply();
  for (const auto& k : keys) EXPECT_EQ(cfgValue("Lumo 80", k), "<missing>") << k;
}

TEST_F(PagesFixture, LabellingMachineAlwaysRunsTheSequence) {
  setKeys("Mirex", {{"CONFIG_AUTOMATENABLAUF_ENABLED", "0"}});
  ClumoPropPageAutomat& page = sheet->AutomatPage();
  EXPECT_EQ(page.check(5123), 1);
  EXPECT_FALSE(page.enabled(5123));
  // Apply is enabled without any edit, because loading has already forced the box on against the 0
  // in the file. Pressing it brings the file into line.
  EXPECT_TRUE(sheet->enabled(ID_APPLY_NOW));
  apply();
  EXPECT_EQ(cfgValue("Mirex", "CONFIG_AUTOMATENABLAUF_ENABLED"), "1");
}

TEST_F(PagesFixture, General58FeedModeIsThePresenceOfTheFeedKey) {
  select("Lumo 58");
  Clumo58PropPageGeneral& page = sheet->General58Page();
  // The feed key is absent at first, so the page starts with 5087 checked and the feed slider
  // locked, and Apply must not create the key.
  EXPECT_EQ(page.check(5033), 1);
  EXPECT_EQ(page.check(5087), 1);
  for (int id : {5041, 5087, 5046}) EXPECT_FALSE(page.enabled(id)) << id;
  EXPECT_TRUE(page.enabled(5043));
  page.OnChange();
  apply(false);
  EXPECT_EQ(cfgValue("Lumo 58", "GWA2_DRUCKAUSGABE"), "1");
  EXPECT_EQ(cfgValue("Lumo 58", "GL2D_ETIKET_VORSCHUB"), "<missing>");

  for (int id : {5034, 5088}) {
    // Each of the two clicks raises its own message, so each needs an answer queued just before
    // it.
    ui->answer_box(platform::IDOK);
    ASSERT_TRUE(page.input_click(id));
  }
  ASSERT_EQ(ui->boxes().size(), 2u);
  EXPECT_EQ(ui->boxes()[1].text, "Changed.\r\nTurn the printer off and on.");
  EXPECT_EQ(ui->boxes()[1].caption, "");
  for (auto [to, at] : {std::pair{6, 0}, {7, 7}, {200, 200}}) {
    ASSERT_TRUE(page.input_scroll(5041, to));
    EXPECT_EQ(page.pos(5041), at) << to;
  }
  apply(false);
  EXPECT_EQ(cfgValue("Lumo 58", "GWA2_DRUCKAUSGABE"), "0");
  // The last slider position, 200, is 20.0 mm; at 8 dots per millimetre that makes 160.0 dots.
  EXPECT_EQ(cfgValue("Lumo 58", "GL2D_ETIKET_VORSCHUB"), "160.0");
  ui->answer_box(platform::IDOK);
  ASSERT_TRUE(page.input_click(5087));
  apply(false);
  EXPECT_EQ(cfgValue("Lumo 58", "GL2D_ETIKET_VORSCHUB"), "<missing>");
}

// A printer whose resolution is unknown converts no millimetres to dots: the
// pages keep the stored feed and offsets on Apply instead of writing 0.0 over
// them; the values that output mode 1 fixes are still written.
TEST_F(PagesFixture, UnknownResolutionKeepsTheStoredDots) {
  const std::map<std::string, std::string> dots{{"GL2D_ETIKET_VORSCHUB", "80.0"},
                                                {"GLAE_DRUCKBILD_OFFSET_HORIZ", "-16.0"},
                                                {"GL2A_DRUCKBILD_OFFSET_VERT", "24.0"},
                                                {"GL69_ETIKET_LS_VKOFFSET", "8.0"}};
  auto stored = [&](const std::string& printer, const std::map<std::string, std::string>& expected) {
    for (const auto& [key, value] : expected) EXPECT_EQ(cfgValue(printer, key), value) << printer << " " << key;
  };
  std::map<std::string, std::string> keys = dots;
  keys["GWA2_DRUCKAUSGABE"] = "2";
  setKeys("Lumo 80", keys);
  // The node is a copy, so setting its resolution to zero leaves the sheet's own node alone. The
  // pages are then loaded and saved by hand, since selecting the printer would use the sheet's
  // node.
  ClumoPrinterNode node = *sheet->GetCurrentNode();
  node.m_nResolution = 0;
  general().LoadSettings(node);
  ui->answer_box(platform::IDOK);  // the printer's form is no label form
  general().SaveSettings(node, false, false);
  sheet->AdvancedPage().LoadSettings(node);
  sheet->AdvancedPage().SaveSettings(node, false, false);
  stored("Lumo 80", dots);
  // The same save with output mode 1 passed in: its offset is a fixed zero that needs no
  // conversion, so it is written even without a resolution.
  sheet->AdvancedPage().SaveSettings(node, true, false);
  stored("Lumo 80", {{"GL69_ETIKET_LS_VKOFFSET", "0.0"}});

  keys["GWA2_DRUCKAUSGABE"] = "0";  // manual feed: the feed key is there
  keys.erase("GL69_ETIKET_LS_VKOFFSET");
  setKeys("Lumo 58", keys);
  // The copy is taken again because the current node has changed with the selection, and its
  // resolution must be cleared once more.
  node = *sheet->GetCurrentNode();
  node.m_nResolution = 0;
  sheet->General58Page().LoadSettings(node);
  sheet->General58Page().SaveSettings(node, false, false);
  keys.erase("GWA2_DRUCKAUSGABE");
  stored("Lumo 58", keys);
  // One answer was queued, for the general page of the Lumo 80. None may be left, and the page of
  // the Lumo 58 must manage without one.
  EXPECT_EQ(ui->unused_answers(), 0u);
}

TEST_F(PagesFixture, InfoShowsUnknownMonitorVersion) {
  select("Lumo 80");
  EXPECT_EQ(sheet->InfoPage().text(5063), "???");
  EXPECT_EQ(sheet->InfoPage().text(5062), "TEST1");
  EXPECT_EQ(sheet->InfoPage().text(5061), "Lumo-80");
}

// Dots per millimetre and per inch from the resolution in dots per 10 mm; a
// resolution of 0 shows 0 everywhere and divides nothing.
TEST_F(PagesFixture, InfoShowsTheResolutionInDotsPerMillimetreAndInch) {
  select("Lumo 80");
  ClumoPropPageInfo& info = sheet->InfoPage();
  struct Case {
    LONG resolution;
    const char *dpmm, *dpi, *width;
  } cases[] = {{80, "8", "200", "130"}, {118, "12", "300", "88"}, {120, "12", "300", "86"}, {0, "0", "0", "0"}};
  for (const Case& c : cases) {
    ClumoPrinterNode node;
    node.m_nResolution = c.resolution;
    node.m_nPrintableWidth = 1040;
    info.LoadSettings(node);
    EXPECT_EQ(info.text(5058), c.dpmm) << c.resolution;
    EXPECT_EQ(info.text(5057), c.dpi) << c.resolution;
    EXPECT_EQ(info.text(5059), c.width) << c.resolution;
  }
  // The page is handed out under another type, so the cast checks that the object behind it really
  // is the variant for the 58 model.
  EXPECT_NE(dynamic_cast<Clumo58PropPageInfo*>(&sheet->Info58Page()), nullptr);
}

TEST_F(PagesFixture, ChoosingAResolutionShowsItAtOnce) {
  select("Lumo 80");
  SetPreferencesDialog([](const std::string&, DEVMODEW& dm) -> LONG {
    dm.dmYResolution = 300;
    return 1;
  });
  sheet->InfoPage().input_click(5089);
  SetPreferencesDialog(nullptr);
  // 300 dots per inch become 118 dots per 10 mm (300 / 2.54). No printer is selected again, so the
  // info page and the general page, whose feed limit drops to 33 mm, must both have been refreshed
  // by the click.
  EXPECT_EQ(sheet->GetCurrentResolution(), 118);
  EXPECT_EQ(sheet->InfoPage().text(5057), "300");
  EXPECT_EQ(general().text(kFeedMax), "+ 33 mm");
}

}  // namespace
