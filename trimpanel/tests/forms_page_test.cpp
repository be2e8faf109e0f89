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

}  // namespace
