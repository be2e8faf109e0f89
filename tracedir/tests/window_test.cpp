// The log folder dialog in a real window: its Cancel button is always hidden,
// yet the close box and Esc end it, as they end any dialog.
#include <gtest/gtest.h>

#include "command_line.h"
#include "dialogs/delete_log_dialog.h"
#include "dialogs/tracedir_dlg.h"
#include "dialogs/tracedir_templates.h"
#include "platform/test_root.h"
#include "platform/ui/window_ui.h"
#include "uitest/layout_checks.h"
#include "uitest/window_checks.h"
#include "uitest/window_suite.h"
#include "uitest/x_windows.h"

namespace tracedir {
namespace {

constexpr unsigned kWait = 20000;

class TracedirWindowTest : public uitest::WindowSuite {
 protected:
  static void SetUpTestSuite() { open_ui(TracedirTemplates()); }
  platform::TestRoot root;
};

TEST_F(TracedirWindowTest, CloseBoxAndEscEndTheDialog) {
  ASSERT_EQ(RunCommandLine({u"-p", u"LumoPrinterDriver"}), 0);
  enum class How { CloseBox, Escape };
  for (How how : {How::CloseBox, How::Escape}) {
    SCOPED_TRACE(how == How::CloseBox ? "close box" : "Esc");
    CTracedirDlg dialog(*ui_);
    ASSERT_TRUE(dialog.create());
    ASSERT_FALSE(dialog.visible(platform::ui::IDCANCEL_BUTTON));
    ui_->show(dialog);
    const unsigned long window = uitest::find_window(kProgramTitle, kWait);
    ASSERT_NE(window, 0u);
    settle();
    if (how == How::CloseBox) {
      ASSERT_TRUE(uitest::close_window(window));
    } else {
      const auto list = ui_->screen_centre(dialog, kProductList).value();
      ASSERT_TRUE(ui_->click_at(list.first, list.second));  // the keyboard focus into the dialog
      settle();
      ASSERT_TRUE(ui_->press_key(0x1B));
    }
    ASSERT_TRUE(ui_->run_until([&] { return dialog.ended(); }, kWait));
    EXPECT_EQ(dialog.result(), platform::ui::IDCANCEL_BUTTON);
    dialog.destroy();
    settle();
  }
}

// Both dialogs as the windows show them: no overlaps, every text fits, the
// window fits the screen, no toolkit warning; each captured. A new dialog is
// checked by adding one line.
TEST_F(TracedirWindowTest, EveryDialogIsReadable) {
  ASSERT_EQ(RunCommandLine({u"-p", u"LumoPrinterDriver"}), 0);
  uitest::StderrCapture errors;
  CTracedirDlg main(*ui_);
  ASSERT_TRUE(main.create());
  CDeleteLogDialog remove(*ui_, &main, u"LumoPrinterDriver", u"C:\\ProgramData\\Orvanta\\LumoPrinterDriver\\Log");
  ASSERT_TRUE(remove.create());
  const std::pair<platform::ui::Dialog*, const char*> walks[] = {{&main, "log_folders.png"}, {&remove, "delete_logs.png"}};
  for (const auto& [dialog, name] : walks) {
    SCOPED_TRACE(name);
    ui_->show(*dialog);
    capture(*dialog, TRACEDIR_ARTIFACT_DIR, name);
    EXPECT_EQ(uitest::layout_faults(*ui_, *dialog), std::vector<std::string>{});
  }
  remove.destroy();
  main.destroy();
  settle();
  EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tracedir
