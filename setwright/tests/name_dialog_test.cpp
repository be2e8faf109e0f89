// The port-name dialog: the proposed name, the names it refuses and why.
#include <gtest/gtest.h>

#include "dialogs/choose_name_dlg.h"
#include "tests/setwright_fixture.h"

using namespace setwright;

namespace {

TEST(ValidatePortName, RefusesReservedNamesAndSectionBreakingCharacters) {
  // The literal with \xA7 is split because the hex escape would otherwise take the following b as
  // another digit.
  for (const char* name : {"", "driver", "Debug", "DRIVER", "a/b", "a[b", "a]b", "a=b", "a\xA7" "b", "a\"b", "a\\b",
                           "(x)", "{x}", "x*", "~x", "#1", "x?", "a&b", "50%", "$x", "x!", "it's"}) {
    EXPECT_FALSE(ValidatePortName(name)) << name;
  }
  // The last name shows that bytes above ASCII are not refused as such, although \xA7 is.
  for (const char* name : {"a b", "Port-1_x", "Lumo Port 1", "Halle 2.3", "Parit\xE4t"}) {
    EXPECT_TRUE(ValidatePortName(name)) << name;
  }
}

class NameDialogTest : public SetwrightTest {};

TEST_F(NameDialogTest, ProposesTheFirstFreeNameAndRefusesTakenOrBadOnes) {
  // The two files together take numbers 1, 2 and 3, one of them in lower case, so 4 is proposed
  // only if both files are searched and case is ignored.
  WriteRaw(kDeviceFile, "[Lumo Port 1]\ntyp=1\n[lumo port 3]\ntyp=1\n");
  WriteRaw(kDeviceFile58, "[Lumo Port 2]\ntyp=1\n");
  CLumoDrvChooseNameDlg dlg(ui_);
  ASSERT_TRUE(dlg.create());
  EXPECT_EQ(dlg.caption(), "T162");
  EXPECT_EQ(dlg.text(IDC_NAME_EDIT), "Lumo Port 4");
  ASSERT_EQ(dlg.count(IDC_DEVICE_LIST), 3);
  EXPECT_EQ(dlg.item_text(IDC_DEVICE_LIST, 2), "T229");
  EXPECT_EQ(dlg.cur_sel(IDC_DEVICE_LIST), 0);

  ASSERT_TRUE(dlg.input_text(IDC_NAME_EDIT, ""));
  EXPECT_FALSE(dlg.enabled(platform::ui::IDOK_BUTTON));
  // Of 40 typed characters 31 remain, which pins the length limit of the field.
  ASSERT_TRUE(dlg.input_text(IDC_NAME_EDIT, std::string(40, 'x')));
  EXPECT_EQ(dlg.text(IDC_NAME_EDIT).size(), 31u);

  struct Row {
    const char* name;
    const char* text;
    const char* caption;
  } refused[] = {{"Debug", "T160", "T161"}, {"a=b", "T160", "T161"}, {"Lumo Port 2", "T158", "T159"},
                 {"LUMO PORT 1", "T158", "T159"}};
  for (const Row& row : refused) {
    ASSERT_TRUE(dlg.input_text(IDC_NAME_EDIT, row.name));
    // The answer is set before the click, because the box is shown while the click is handled.
    ui_.answer_box(platform::IDOK);
    ASSERT_TRUE(dlg.input_click(platform::ui::IDOK_BUTTON));
    // A refusal must leave the dialog open, as the next row types into the same one.
    EXPECT_FALSE(dlg.ended()) << row.name;
    ASSERT_FALSE(ui_.boxes().empty());
    EXPECT_EQ(ui_.boxes().back().text, row.text) << row.name;
    EXPECT_EQ(ui_.boxes().back().caption, row.caption) << row.name;
  }
  ASSERT_TRUE(dlg.input_text(IDC_NAME_EDIT, "Halle 2"));
  // Index 2 is the third entry, which the dialog has to hand on as DEVICE_TYPE_MIREX.
  ASSERT_TRUE(dlg.input_select(IDC_DEVICE_LIST, 2));
  ASSERT_TRUE(dlg.input_click(platform::ui::IDOK_BUTTON));
  EXPECT_EQ(dlg.result(), platform::ui::IDOK_BUTTON);
  EXPECT_EQ(dlg.m_portName, "Halle 2");
  EXPECT_EQ(dlg.m_deviceType, DEVICE_TYPE_MIREX);
}

}  // namespace
