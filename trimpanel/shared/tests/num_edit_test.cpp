/*
 * Checks a numeric edit field and its up-down control: how a value is rounded, limited and shown,
 * which keys are let in, and what a step does. The tests run a small dialog on the headless back
 * end. The fixture's open builds it with a chosen decimal separator and spin style, and has to be
 * called before edit or text, which use the dialog. Values go in through SetValue, set_text or
 * simulated input and are checked as shown text or as the number read back.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "platform/locale_numbers.h"
#include "platform/ui/dialog.h"
#include "platform/ui/headless_ui.h"
#include "trimpanel_shared/num_edit.h"

using platform::ui::ControlKind;

namespace {

constexpr int kDialog = 900;
constexpr int kEdit = 10;
constexpr int kSpin = 11;

platform::ui::TemplateSet templates(unsigned spinStyle) {
  platform::ui::TemplateSet set;
  platform::ui::DialogTemplate t;
  t.id = kDialog;
  t.caption = "numbers";
  t.controls.push_back({kEdit, ControlKind::Edit, "", {}, 0});
  platform::ui::ControlTemplate spin{kSpin, ControlKind::UpDown, "", {}, spinStyle};
  spin.buddy = kEdit;
  t.controls.push_back(spin);
  set.add(t);
  return set;
}

// A dialog with one numeric field and its up-down control.
class NumberDialog : public platform::ui::Dialog {
 public:
  explicit NumberDialog(platform::ui::Ui& ui) : Dialog(ui, kDialog) {}
  // The spin is given the field it steps, so the field is attached first.
  bool on_init_dialog() override {
    edit.Attach(*this, kEdit);
    spin.Attach(*this, kSpin, edit);
    return true;
  }
  CNumEdit edit;
  CNumSpin spin;
};

struct NumEditFixture : ::testing::Test {
  // The separator is set before the dialog is made, and the old dialog and back end go before the
  // template set they were made from is replaced. A test may call this repeatedly, once per case.
  void open(char separator, unsigned spinStyle = platform::ui::style::NoBuddyInt) {
    platform::set_user_decimal_separator(separator);
    dialog.reset();  // before the back end it lives on
    ui.reset();
    set = templates(spinStyle);
    ui = std::make_unique<platform::ui::HeadlessUi>(set);
    dialog = std::make_unique<NumberDialog>(*ui);
    ASSERT_TRUE(dialog->create());
  }
  ~NumEditFixture() override {
    dialog.reset();
    platform::set_user_decimal_separator(std::nullopt);
  }
  CNumEdit& edit() { return dialog->edit; }
  std::string text() { return dialog->text(kEdit); }

  // Members are destroyed in reverse order: dialog, then back end, then templates.
  platform::ui::TemplateSet set;
  std::unique_ptr<platform::ui::HeadlessUi> ui;
  std::unique_ptr<NumberDialog> dialog;
};

TEST_F(NumEditFixture, SetValueRoundsClampsAndWraps) {
  // 2.25 goes up to 2,3, and 1.005 to 1,01 although the nearest double lies just below 1.005, so
  // plain rounding of the binary value would give 1,00. Wrapping goes to the opposite limit, not
  // on by the excess: 9 in -8 to 8 becomes -8, not -7. GetValue reads the shown text, so 2.25
  // comes back as 2.3.
  struct Case {
    const char* name;
    char separator;
    int decimals;
    double lo, hi;
    bool wrap;
    double value;
    const char* shown;
    double read;
  } cases[] = {
      {"rounds half up with a comma", ',', 1, 0, 100, false, 2.25, "2,3", 2.3},
      {"clamps above", '.', 1, -8, 8, false, 9, "8.0", 8},
      {"wraps above", '.', 1, -8, 8, true, 9, "-8.0", -8},
      {"clamps below", '.', 1, -8, 8, false, -9, "-8.0", -8},
      {"wraps below", '.', 1, -8, 8, true, -9, "8.0", 8},
      {"no decimals", '.', 0, 0, 660, false, 150.4, "150", 150},
      {"two decimals", ',', 2, 0, 10, false, 1.005, "1,01", 1.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.separator);
    edit().SetDecimals(c.decimals);
    edit().SetRange(c.lo, c.hi);
    edit().SetWrap(c.wrap);
    edit().SetValue(c.value);
    EXPECT_EQ(text(), c.shown);
    EXPECT_DOUBLE_EQ(edit().GetValue(), c.read);
  }
}

TEST_F(NumEditFixture, TextThatIsNoNumberReadsAsTheClampedZero) {
  open('.');
  edit().SetRange(30, 168);
  EXPECT_DOUBLE_EQ(edit().GetValue(), 30);  // empty field
  dialog->set_text(kEdit, "abc");
  EXPECT_DOUBLE_EQ(edit().GetValue(), 30);
  dialog->set_text(kEdit, "nan");  // pasted text is not filtered
  EXPECT_DOUBLE_EQ(edit().GetValue(), 30);
  dialog->set_text(kEdit, "45.5mm");
  EXPECT_DOUBLE_EQ(edit().GetValue(), 45.5);
}

TEST_F(NumEditFixture, DefaultRangeHasNoNegativeNumbers) {
  open('.');
  // DBL_MIN is the smallest positive normal double, not a negative number. The empty field's 0 is
  // lifted to it, one decimal shows it as "0.0", and -5 is limited to it as well.
  EXPECT_DOUBLE_EQ(edit().GetValue(), DBL_MIN);
  edit().SetValue(edit().GetValue());
  EXPECT_EQ(text(), "0.0");
  EXPECT_FALSE(dialog->input_char(kEdit, '-'));
  edit().SetValue(-5);
  EXPECT_EQ(text(), "0.0");
}

TEST_F(NumEditFixture, KeystrokeFilter) {
  struct Case {
    const char* name;
    char separator;
    double lo, hi;
    const char* before;
    char typed;
    bool accepted;
  } cases[] = {
      {"digit", '.', 0, 100, "12", '7', true},
      {"backspace", '.', 0, 100, "12", '\b', true},
      {"letter", '.', 0, 100, "12", 'a', false},
      {"minus without negative range", '.', 0, 100, "", '-', false},
      {"minus with negative range", '.', -50, 660, "12", '-', true},
      {"second minus", '.', -50, 660, "-12", '-', false},
      {"minus after plus", '.', -50, 660, "+12", '-', false},
      {"plus with positive range", '.', -50, 660, "12", '+', true},
      {"plus without positive range", '.', -50, -1, "12", '+', false},
      {"first separator", ',', 0, 100, "12", ',', true},
      {"second separator", ',', 0, 100, "1,2", ',', false},
      {"separator after a point", ',', 0, 100, "1.2", ',', false},
      {"comma when the separator is a point", '.', 0, 100, "12", ',', false},
      {"point when the separator is a comma", ',', 0, 100, "12", '.', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.separator);
    edit().SetRange(c.lo, c.hi);
    // set_text goes round the keystroke filter, so a case can start from text such as "1.2" with a
    // comma as separator. That point already counts as the one separator allowed.
    dialog->set_text(kEdit, c.before);
    EXPECT_EQ(dialog->input_char(kEdit, c.typed), c.accepted);
    // Typed characters land at the end, so "12" and '-' give "12-": the filter accepts a sign
    // there too. Backspace appends nothing and is left out.
    if (c.accepted && c.typed != '\b') {
      EXPECT_EQ(text(), std::string(c.before) + c.typed);
    }
    if (!c.accepted) {
      EXPECT_EQ(text(), c.before);
    }
  }
}

TEST_F(NumEditFixture, ArrowKeysAndSpinStepTheValue) {
  open(',');
  edit().SetRange(0, 10);
  edit().SetStep(0.5);
  edit().SetValue(1);
  dialog->input_key(kEdit, VK_UP_ARROW);
  EXPECT_EQ(text(), "1,5");
  dialog->input_key(kEdit, VK_DOWN_ARROW);
  dialog->input_key(kEdit, VK_DOWN_ARROW);
  EXPECT_EQ(text(), "0,5");
  dialog->input_key(kEdit, 0x41);  // other keys leave the value
  EXPECT_EQ(text(), "0,5");
  EXPECT_TRUE(dialog->input_spin(kSpin, +1));  // the up arrow
  EXPECT_EQ(text(), "1,0");
  EXPECT_TRUE(dialog->input_spin(kSpin, -1));
  dialog->input_spin(kSpin, -1);
  dialog->input_spin(kSpin, -1);
  EXPECT_EQ(text(), "0,0");  // held at the minimum without the wrap style
}

// A step by the arrow keys or the spin arrows is a change of the field, as typing
// is: the dialog's text-change handler sees it; a step held at the limit is none.
TEST_F(NumEditFixture, StepsReachTheTextChangeHandler) {
  open('.');
  std::vector<std::string> changes;
  dialog->on(platform::ui::EventKind::TextChange, kEdit, [&] { changes.push_back(text()); });
  edit().SetRange(0, 1);
  edit().SetStep(0.5);
  edit().SetValue(0);
  EXPECT_TRUE(changes.empty());  // the program's own writes are no user change
  // Four inputs but three changes: the value goes to 0.5, to 1.0, stays at 1.0, then returns to
  // 0.5.
  dialog->input_spin(kSpin, +1);
  dialog->input_key(kEdit, VK_UP_ARROW);
  dialog->input_spin(kSpin, +1);  // held at the maximum
  dialog->input_key(kEdit, VK_DOWN_ARROW);
  EXPECT_EQ(changes, (std::vector<std::string>{"0.5", "1.0", "0.5"}));
}

TEST_F(NumEditFixture, SpinTakesItsWrapStyleIntoTheField) {
  // Wrapping comes from the spin's style alone here, as SetWrap is not called; 8 plus 1 passes the
  // limit and lands on -8.
  open('.', platform::ui::style::NoBuddyInt | platform::ui::style::Wrap);
  edit().SetRange(-8, 8);
  edit().SetStep(1);
  edit().SetValue(8);
  dialog->input_spin(kSpin, +1);
  EXPECT_TRUE(edit().Wrap());
  EXPECT_EQ(text(), "-8.0");
}

}  // namespace
