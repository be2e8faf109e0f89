/*
 * Checks how the forms kept by the spooler become labels in a label manager and find their way
 * back. A test plants forms through the spooler calls, lets a manager read them, changes its
 * labels, writes them out and then asks the spooler itself what it holds. Error boxes are caught
 * by a recording notifier shared through the fixture, so a test can also demand silence. The last
 * tests cover the forms log, a text file whose opening is diverted into a global list of paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "applet_fixture.h"
#include "forms/label_mgr.h"
#include "platform/notifier.h"
#include "trimpanel_shared/security_mgr.h"

namespace {

// Builds a form in memory for the pure check of limits, without a spooler.
FORM_INFO_1W form(DWORD flags, LONG cx, LONG cy, RECTL area) {
  // The form holds a bare pointer to its name, so the array must be static to outlive the return.
  // Every form made here shares that name, which does no harm as the cases differ in size, area
  // and kind.
  static char16_t name[] = u"F";
  FORM_INFO_1W f{};
  f.Flags = flags;
  f.pName = name;
  f.Size = {cx, cy};
  f.ImageableArea = area;
  return f;
}

// Sizes are thousandths of a millimetre. The first two cases sit exactly on the accepted limits,
// 30000 x 20000 and 168000 x 500000; the next two miss by a single unit, 29999 in width and 500001
// in length. The rest have a valid size and fail on the area or the kind alone.
TEST(LabelForm, LimitsKindAndImageableArea) {
  struct Case {
    const char* name;
    FORM_INFO_1W f;
    bool label;
  } cases[] = {
      {"smallest user form", form(FORM_USER, 30000, 20000, {0, 0, 30000, 20000}), true},
      {"largest printer form", form(FORM_PRINTER, 168000, 500000, {0, 0, 168000, 500000}), true},
      {"29.999 mm wide", form(FORM_USER, 29999, 20000, {0, 0, 29999, 20000}), false},
      {"too long", form(FORM_USER, 100000, 500001, {0, 0, 100000, 500001}), false},
      {"top margin", form(FORM_USER, 50000, 30000, {0, 1, 50000, 30000}), false},
      {"area short of the width", form(FORM_USER, 50000, 30000, {0, 0, 49000, 30000}), false},
      {"built-in", form(FORM_BUILTIN, 50000, 30000, {0, 0, 50000, 30000}), false},
      {"unknown kind", form(7, 50000, 30000, {0, 0, 50000, 30000}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ClumoLabelMgr::IsLabelForm(c.f), c.label) << c.name;
}

// The notifier is swapped in for the whole life of the fixture. boxes must stay declared before
// scoped, which refers to it and so has to be destroyed first.
struct FormsFixture : applet_test::AppletSpooler {
  CLumoSecurityMgr security;
  platform::RecordingNotifier boxes;
  platform::ScopedNotifier scoped{boxes};

  void SetUp() override {
    AppletSpooler::SetUp();
    addPrinter("Lumo A", "Lumo-80");
  }
  // Adds a form past the manager, straight through the spooler. The UTF-16 copy of the name is a
  // local because the structure points into it during the call.
  static void addForm(const std::string& name, LONG cx, LONG cy, RECTL area) {
    std::u16string n = platform::cp1252_to_utf16(name);
    FORM_INFO_1W f{FORM_USER, n.data(), {cx, cy}, area};
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(platform::OpenPrinterW(u"Lumo A", &h, &all));
    EXPECT_TRUE(platform::AddFormW(h, 1, reinterpret_cast<LPBYTE>(&f))) << name;
    platform::ClosePrinter(h);
  }
  static void addLabelForm(const std::string& name, LONG cx, LONG cy) { addForm(name, cx, cy, {0, 0, cx, cy}); }
  // The spooler's forms by name with their width.
  static std::map<std::string, LONG> spoolerForms() {
    std::map<std::string, LONG> out;
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!platform::OpenPrinterW(u"Lumo A", &h, &use)) return out;
    DWORD needed = 0, count = 0;
    // The first call has no buffer and serves to learn the size; the second fills the buffer. Both
    // the structures and the name strings they point to lie in it, so names are copied into the
    // map before it goes.
    platform::EnumFormsW(h, 1, nullptr, 0, &needed, &count);
    // Elements of max_align_t give the buffer an alignment fit for the structures read from it.
    // The division rounds down, so the extra element covers the remainder and keeps the buffer
    // non-empty when needed is 0.
    std::vector<std::max_align_t> buf(needed / sizeof(std::max_align_t) + 1);
    platform::EnumFormsW(h, 1, reinterpret_cast<LPBYTE>(buf.data()), needed, &needed, &count);
    const auto* f = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) out[platform::utf16_to_cp1252(f[i].pName)] = f[i].Size.cx;
    platform::ClosePrinter(h);
    return out;
  }
  // The printer name has to be set before the read, since it tells the manager whose forms to
  // fetch.
  std::unique_ptr<ClumoLabelMgr> readManager() {
    auto mgr = std::make_unique<ClumoLabelMgr>(security);
    mgr->m_strPrinterName = "Lumo A";
    mgr->ReadLabelsFromSystem();
    return mgr;
  }
};

// "Margins" has the same size as the label, but its area starts at 1000, 1000 instead of 0, 0. It
// therefore counts among the other forms, still found by FormExists. Both lookups are
// case-sensitive.
TEST_F(FormsFixture, ReadSortsFormsIntoLabelsAndOthers) {
  addLabelForm("Label 50x30", 50000, 30000);
  addForm("Margins", 50000, 30000, {1000, 1000, 49000, 29000});
  auto mgr = readManager();
  ASSERT_NE(mgr->FindLabel("Label 50x30"), nullptr);
  const ClumoLabel& label = *mgr->FindLabel("Label 50x30");
  EXPECT_EQ(label.m_nWidth, 50000u);
  EXPECT_EQ(label.m_nHeight, 30000u);
  EXPECT_EQ(label.m_nKind, static_cast<DWORD>(FORM_USER));
  EXPECT_EQ(mgr->Labels().size(), 1u);
  EXPECT_TRUE(mgr->FormExists("Margins"));
  EXPECT_TRUE(mgr->FormExists("Letter"));  // a built-in form
  EXPECT_FALSE(mgr->FormExists("label 50x30"));
  EXPECT_EQ(mgr->FindLabel("label 50x30"), nullptr);
  // Numbers are positions in the printer's list, counted from 1.
  EXPECT_EQ(mgr->OtherForms().at("Letter"), 1);
  // The 13 built-in forms come first in the list, so a user form is numbered 14 or higher.
  EXPECT_GT(label.m_nNumber, 13);
}

// A failed read must not empty the manager: the label entered by hand is still there afterwards.
TEST_F(FormsFixture, UnknownPrinterLeavesTheManagerAsItWas) {
  ClumoLabelMgr mgr(security);
  mgr.AddLabel(std::make_unique<ClumoLabel>("Mine", 40000, 40000));
  mgr.m_strPrinterName = "Nobody";
  mgr.ReadLabelsFromSystem();
  EXPECT_NE(mgr.FindLabel("Mine"), nullptr);
  EXPECT_FALSE(mgr.CanOpenPrinter());
}

// Adding a name takes it out of the deletion set. If it stayed there, the write could remove the
// form just entered; instead the form ends with the new width, 60000.
TEST_F(FormsFixture, DeleteThenAddAgainSetsTheFormInsteadOfDeletingIt) {
  addLabelForm("A", 50000, 30000);
  auto mgr = readManager();
  mgr->DeleteLabel("A");
  EXPECT_EQ(mgr->DeletionSet().count("A"), 1u);
  mgr->AddLabel(std::make_unique<ClumoLabel>("A", 60000, 30000));
  EXPECT_TRUE(mgr->DeletionSet().empty());
  mgr->WriteLabelsToSystem();
  EXPECT_EQ(spoolerForms().at("A"), 60000);
  EXPECT_TRUE(boxes.boxes().empty());
}

// A is 50000 wide and B 70000, so the width tells which label survived under the name B. The old
// name is noted for deletion at both levels, but the spooler loses the form at level 2 and keeps
// it at level 1.
TEST_F(FormsFixture, RenameOntoAnExistingLabelDropsItAndDeletesTheOldForm) {
  struct Case {
    int level;
    bool oldFormStays;
  } cases[] = {{2, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    addLabelForm("A", 50000, 30000);
    addLabelForm("B", 70000, 30000);
    security.m_nLevel = c.level;
    auto mgr = readManager();
    // The caller changes the label's own name first and then passes the old one, under which the
    // manager still finds it.
    mgr->FindLabel("A")->m_strName = "B";
    mgr->RenameLabel("A");
    ASSERT_NE(mgr->FindLabel("B"), nullptr);
    EXPECT_EQ(mgr->FindLabel("B")->m_nWidth, 50000u);  // the renamed label, the old B is gone
    EXPECT_EQ(mgr->FindLabel("A"), nullptr);
    EXPECT_EQ(mgr->DeletionSet().count("A"), 1u);
    mgr->WriteLabelsToSystem();
    auto forms = spoolerForms();
    EXPECT_EQ(forms.count("A"), c.oldFormStays ? 1u : 0u);
    EXPECT_EQ(forms.at("B"), 50000);
    // Back to the start for the next case.
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(platform::OpenPrinterW(u"Lumo A", &h, &all));
    // At level 2 form A is already gone, so this deletion may fail; the results are ignored
    // because all that matters is that neither name is left.
    platform::DeleteFormW(h, u"A");
    platform::DeleteFormW(h, u"B");
    platform::ClosePrinter(h);
  }
}

// Neither call may leave a trace in the deletion set, or a later write would delete a form that
// was never renamed.
TEST_F(FormsFixture, RenameWithoutChangeOrUnknownNameDoesNothing) {
  ClumoLabelMgr mgr(security);
  mgr.AddLabel(std::make_unique<ClumoLabel>("A", 40000, 40000));
  mgr.RenameLabel("A");
  mgr.RenameLabel("Z");
  EXPECT_NE(mgr.FindLabel("A"), nullptr);
  EXPECT_TRUE(mgr.DeletionSet().empty());
  // An entered name keeps its first label.
  mgr.AddLabel(std::make_unique<ClumoLabel>("A", 99000, 40000));
  EXPECT_EQ(mgr.FindLabel("A")->m_nWidth, 40000u);
}

TEST_F(FormsFixture, FormNameForAPageSettingsNumber) {
  ClumoLabelMgr mgr(security);
  mgr.AddLabel(std::make_unique<ClumoLabel>("Label 7", 40000, 40000, FORM_USER, 7));
  mgr.AddLabel(std::make_unique<ClumoLabel>("Label 9", 40000, 40000, FORM_USER, 9));
  mgr.m_strPrinterName = "Nobody";
  mgr.ReadLabelsFromSystem();  // no such printer: the labels stay
  struct Case {
    const char* name;
    int number;
    const char* expectedName;
    int expectedNumber;
  } cases[] = {
      {"whatever", 7, "Label 7", 7},  // a label of that number
      {"LABEL 9", 3, "LABEL 9", 9},   // a label of that name, ignoring case: its number
      {"nothing", 42, "???", 42},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    int number = c.number;
    mgr.GetFormName(name, number);
    EXPECT_EQ(name, c.expectedName) << c.name;
    EXPECT_EQ(number, c.expectedNumber) << c.name;
  }
  auto read = readManager();
  std::string name = "x";
  int number = 1;
  read->GetFormName(name, number);
  EXPECT_EQ(name, "Letter");  // another form of that number
}

// The first write cannot open the printer and gives one box. The second meets one bad form among
// two and adds exactly one more box.
TEST_F(FormsFixture, FailuresAreShownInErrorBoxes) {
  ClumoLabelMgr mgr(security);
  mgr.m_strPrinterName = "Nobody";
  mgr.WriteLabelsToSystem();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].caption, "Error");
  EXPECT_EQ(boxes.boxes()[0].text,
            "WriteLabelsToSystem(): OpenPrinter(Nobody) failed:  " + std::to_string(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(boxes.boxes()[0].style, platform::MB_OK | platform::MB_ICONERROR);

  mgr.m_strPrinterName = "Lumo A";
  mgr.AddLabel(std::make_unique<ClumoLabel>("Bad", 0, 0));  // the spooler refuses an empty form
  mgr.AddLabel(std::make_unique<ClumoLabel>("Good", 40000, 40000));
  mgr.WriteLabelsToSystem();
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[1].text,
            "WriteLabelsToSystem(): AddForm(Bad) failed:  " + std::to_string(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(spoolerForms().count("Good"), 1u);  // the others are still written
}

std::vector<std::string> g_opened;
void recordOpen(const std::string& path) { g_opened.push_back(path); }

// 13 built-in forms and 106 added ones make the 119 in the header. The 104 fillers push "Label
// 104.1" to number 118, equal to the DMPAPER_LAST the log prints, and "Wide" to 119. A width of
// 104100 is shown as 105 mm, so it is rounded up, and 170000 lies beyond the 168000 a label may
// have.
TEST_F(FormsFixture, FormsLogListsSizesAndMarksForms) {
  platform::create_directories("C:\\Logs");
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver", "C:\\Logs");
  addPrinter("Lumo B", "Lumo-58");
  addLabelForm("Label 104.1", 104100, 50000);
  addLabelForm("Wide", 170000, 50000);
  for (int i = 0; i < 104; ++i) addLabelForm("Fill " + std::to_string(100 + i), 40000, 40000);
  g_opened.clear();
  SetDocumentOpener(recordOpen);
  // The name is given in lower case on purpose: the printer is matched without regard to case, and
  // the log shows its real spelling.
  WriteFormsLog("lumo a");
  // The opener is global, so it is put back before the first ASSERT, which could leave the test
  // early.
  SetDocumentOpener(nullptr);
  std::string log;
  ASSERT_TRUE(platform::read_whole_file("C:\\Logs\\forms.log", &log));
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], platform::to_native_path("C:\\Logs\\forms.log"));
  EXPECT_TRUE(log.starts_with("# 2 printers found\n# ID for DMPAPER_LAST = 118\n# ID for DMPAPER_USER = 256\n\n"
                              "[Lumo A]\n# 119 forms found\n     1=Letter"))
      << log.substr(0, 300);
  EXPECT_EQ(log.find("[Lumo B]"), std::string::npos);
  // The user forms follow the 13 built-in ones in name order: Fill 100..203, then
  // Label 104.1 as number 118 and Wide as 119.
  EXPECT_NE(log.find("\n   118=Label 104.1                    [user]         105 mm x    50 mm\n"), std::string::npos)
      << log.substr(log.size() > 600 ? log.size() - 600 : 0);
  EXPECT_NE(log.find("\n*  119=Wide                           [user]         170 mm x    50 mm - out of range!\n"),
            std::string::npos);
  EXPECT_NE(log.find("[buildin]"), std::string::npos) << log;
}

// A null name stands for all printers. The first call runs before the log folder is in the
// registry and must open nothing; the second has the folder and lists "Lumo B", added later, ahead
// of "Lumo A".
TEST_F(FormsFixture, FormsLogOfAllPrintersLastFirstAndNothingWithoutLogFolder) {
  SetDocumentOpener(recordOpen);
  g_opened.clear();
  WriteFormsLog(nullptr);
  EXPECT_TRUE(g_opened.empty());
  platform::create_directories("C:\\Logs");
  platform::reg_set_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver", "C:\\Logs");
  addPrinter("Lumo B", "Lumo-58");
  WriteFormsLog(nullptr);
  SetDocumentOpener(nullptr);
  std::string log;
  ASSERT_TRUE(platform::read_whole_file("C:\\Logs\\forms.log", &log));
  const auto a = log.find("[Lumo A]"), b = log.find("[Lumo B]");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(b, a);
  EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
