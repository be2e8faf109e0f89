// The label-forms page behind the root item and its form editor.
#include "pages/form_editor.h"
#include "pages/page_forms.h"
#include "sheet_fixture.h"

namespace {

constexpr int kName = 5042, kHeight = 5043, kWidth = 5044, kList = 5040;

struct FormsPageFixture : applet_test::SheetFixture {
  void SetUp() override {
    SheetFixture::SetUp();
    app.m_cDecimalSeparator = ',';
    select("All printers");
  }
  ClumoPropPageForms& page() { return sheet->FormsPage(); }
  // The spooler's form of that name: its width, or -1.
  static void addSpoolerForm(const std::string& name, LONG cx) {
    std::u16string n = platform::cp1252_to_utf16(name);
    FORM_INFO_1W f{FORM_USER, n.data(), {cx, 30000}, {0, 0, cx, 30000}};
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(platform::OpenPrinterW(u"Lumo 58", &h, &all));
    EXPECT_TRUE(platform::AddFormW(h, 1, reinterpret_cast<LPBYTE>(&f))) << name;
    platform::ClosePrinter(h);
  }
  // The page's forms read anew from the spooler, with the list (hidden on the page)
  // shown for input and Apply off.
  void showList() {
    page().LoadSettings(ClumoPrinterNode{});
    page().show(kList, true);
    page().enable(kList, true);
    page().set_modified(false);
  }
  static LONG spoolerWidth(const std::u16string& name) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!platform::OpenPrinterW(u"Lumo 58", &h, &all)) return -1;
    DWORD needed = 0;
    platform::GetFormW(h, name.c_str(), 1, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed ? needed : 1);
    const BOOL ok = needed && platform::GetFormW(h, name.c_str(), 1, buffer.data(), needed, &needed);
    platform::ClosePrinter(h);
    return ok ? reinterpret_cast<FORM_INFO_1W*>(buffer.data())->Size.cx : -1;
  }
};

TEST_F(FormsPageFixture, NewFormIsNamedAfterItsSizeUntilTheNameIsTouched) {
  ui->drive_modal(kFormEditorTemplate, [](platform::ui::Dialog& d) {
    EXPECT_EQ(d.focus(), kWidth);
    ASSERT_TRUE(d.input_text(kWidth, "62.4"));
    ASSERT_TRUE(d.input_text(kHeight, "40"));
    EXPECT_EQ(d.text(kName), "ORVANTA 62mm x 40mm");
    ASSERT_TRUE(d.input_focus(kName));
    ASSERT_TRUE(d.input_text(kHeight, "50"));
    EXPECT_EQ(d.text(kName), "ORVANTA 62mm x 40mm");
    ASSERT_TRUE(d.input_text(kName, "  Shelf label\t"));
    d.input_click(platform::ui::IDOK_BUTTON);
  });
  page().OnAdd();
  ASSERT_EQ(page().row_count(kList), 1);
  EXPECT_EQ(page().row_text(kList, 0, 0), "Shelf label");
  EXPECT_EQ(page().row_text(kList, 0, 1), "62,4");
  EXPECT_EQ(page().row_text(kList, 0, 2), "50,0");
  EXPECT_TRUE(sheet->apply_enabled());
  sheet->press_ok();
  EXPECT_EQ(spoolerWidth(u"Shelf label"), 62400);
}

TEST_F(FormsPageFixture, DuplicateNameWarnsAndReopensWithTheTypedValues) {
  auto add = [](const char* name) {
    return [name](platform::ui::Dialog& d) {
      d.input_text(kWidth, "70");
      d.input_focus(kName);
      d.input_text(kName, name);
      d.input_click(platform::ui::IDOK_BUTTON);
    };
  };
  ui->drive_modal(kFormEditorTemplate, add("A"));
  page().OnAdd();
  ui->drive_modal(kFormEditorTemplate, add("A"));
  ui->answer_box(platform::IDOK);
  ui->drive_modal(kFormEditorTemplate, [](platform::ui::Dialog& d) {
    EXPECT_EQ(d.text(kName), "A");
    EXPECT_EQ(d.text(kWidth), "70.0");  // the field takes the locale's separator
    d.input_click(platform::ui::IDCANCEL_BUTTON);
  });
  page().OnAdd();
  EXPECT_EQ(ui->boxes().size(), 1u);
  EXPECT_EQ(page().row_count(kList), 1);
}

// The list renamed in place: the spooler's forms "A" and "B", row "A" edited to
// each text.
TEST_F(FormsPageFixture, InPlaceRenameChecksTheNameAndAsksFirst) {
  addSpoolerForm("A", 50000);
  addSpoolerForm("B", 60000);
  struct Case {
    const char* typed;
    int answer;       // to the one box shown
    UINT box;         // its style, 0 for no box
    const char* row;  // the row's text afterwards
    bool renamed;
  };
  const Case cases[] = {
      {"C", platform::IDCANCEL, platform::MB_OKCANCEL | platform::MB_ICONWARNING, "A", false},
      {"B", platform::IDOK, platform::MB_OK | platform::MB_ICONWARNING, "A", false},  // taken
      {" A ", 0, 0, "A", false},
      {" \t", 0, 0, "A", false},
      {"  C\t", platform::IDOK, platform::MB_OKCANCEL | platform::MB_ICONWARNING, "C", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    showList();
    ASSERT_EQ(page().row_text(kList, 0, 0), "A");
    const size_t boxesBefore = ui->boxes().size();
    if (c.box) ui->answer_box(c.answer);
    page().input_label_edit(kList, 0, c.typed);
    EXPECT_EQ(page().row_text(kList, 0, 0), c.row);
    ASSERT_EQ(ui->boxes().size(), boxesBefore + (c.box ? 1 : 0));
    if (c.box) {
      EXPECT_EQ(ui->boxes().back().style, c.box);
    }
    EXPECT_EQ(page().Labels().FindLabel("C") != nullptr, c.renamed);
    EXPECT_EQ(page().Labels().FindLabel("A") == nullptr, c.renamed);
    EXPECT_EQ(sheet->apply_enabled(), c.renamed);
  }
  // The renamed form reaches the spooler on OK; the old name leaves it.
  showList();
  ui->answer_box(platform::IDOK);
  page().input_label_edit(kList, 0, "Renamed");
  sheet->press_ok();
  EXPECT_EQ(spoolerWidth(u"Renamed"), 50000);
  EXPECT_EQ(spoolerWidth(u"A"), -1);
}

// Change and delete by the page's buttons on the selected row: a name another
// form has is refused and the editor comes back with the old one; a rename is
// confirmed first (Cancel keeps the old name, the new sizes stay); a deletion is
// confirmed first. Defaults reads the forms anew, with nothing selected, and
// marks the page changed.
TEST_F(FormsPageFixture, ChangeAndDeleteTheSelectedForm) {
  constexpr int kChange = 5037, kDelete = 5036;
  addSpoolerForm("A", 50000);
  addSpoolerForm("B", 60000);
  showList();
  for (int id : {kChange, kDelete}) page().show(id, true);
  auto rowOf = [this](const std::string& name) {
    for (int i = 0; i < page().row_count(kList); ++i)
      if (page().row_text(kList, i, 0) == name) return i;
    return -1;
  };
  EXPECT_FALSE(page().enabled(kChange));
  ASSERT_TRUE(page().input_select(kList, rowOf("A")));
  ASSERT_TRUE(page().enabled(kChange));
  ASSERT_TRUE(page().enabled(kDelete));
  page().ShowDefaults(ClumoPrinterNode{});
  EXPECT_EQ(page().cur_sel(kList), -1);
  EXPECT_FALSE(page().enabled(kChange));
  EXPECT_FALSE(page().enabled(kDelete));
  EXPECT_TRUE(sheet->apply_enabled());
  ASSERT_TRUE(page().input_select(kList, rowOf("A")));

  ui->drive_modal(kFormEditorTemplate, [](platform::ui::Dialog& d) {
    d.input_text(kName, "B");
    d.input_click(platform::ui::IDOK_BUTTON);
  });
  ui->answer_box(platform::IDOK);  // "B" is taken
  ui->drive_modal(kFormEditorTemplate, [](platform::ui::Dialog& d) {
    EXPECT_EQ(d.text(kName), "A");
    d.input_text(kName, "C");
    d.input_text(kWidth, "55");
    d.input_click(platform::ui::IDOK_BUTTON);
  });
  ui->answer_box(platform::IDCANCEL);  // the rename not confirmed
  ASSERT_TRUE(page().input_click(kChange));
  ASSERT_EQ(ui->boxes().size(), 2u);
  EXPECT_EQ(ui->boxes()[0].style, platform::MB_OK | platform::MB_ICONWARNING);
  EXPECT_EQ(ui->boxes()[1].style, platform::MB_OKCANCEL | platform::MB_ICONWARNING);
  ASSERT_GE(rowOf("A"), 0);
  EXPECT_EQ(page().row_text(kList, rowOf("A"), 1), "55,0");
  EXPECT_EQ(rowOf("C"), -1);
  EXPECT_TRUE(sheet->apply_enabled());

  ui->drive_modal(kFormEditorTemplate, [](platform::ui::Dialog& d) {
    d.input_text(kName, "C");
    d.input_click(platform::ui::IDOK_BUTTON);
  });
  ui->answer_box(platform::IDOK);
  ASSERT_TRUE(page().input_click(kChange));
  EXPECT_EQ(rowOf("A"), -1);
  ASSERT_GE(rowOf("C"), 0);
  EXPECT_EQ(page().cur_sel(kList), rowOf("C"));

  ui->answer_box(platform::IDCANCEL);
  ASSERT_TRUE(page().input_click(kDelete));
  EXPECT_GE(rowOf("C"), 0);
  ui->answer_box(platform::IDOK);
  ASSERT_TRUE(page().input_click(kDelete));
  EXPECT_EQ(rowOf("C"), -1);
  EXPECT_EQ(page().row_count(kList), 1);
  EXPECT_EQ(ui->unused_answers(), 0u);

  sheet->press_ok();
  EXPECT_EQ(spoolerWidth(u"C"), -1);
  EXPECT_EQ(spoolerWidth(u"A"), -1);
  EXPECT_EQ(spoolerWidth(u"B"), 60000);
}

TEST_F(FormsPageFixture, InPlaceRenameNeedsFullAccess) {
  app.m_securityMgr.m_nLevel = 1;
  addSpoolerForm("A", 50000);
  showList();
  EXPECT_FALSE(page().input_label_edit(kList, 0, "C"));
  EXPECT_EQ(page().row_text(kList, 0, 0), "A");
  EXPECT_FALSE(sheet->apply_enabled());
}

}  // namespace
