// A window test suite's base: one window back end for the whole suite on the
// private X server (see x_server.h), and the steps its tests share.
//
//   class MyWindowTest : public uitest::WindowSuite {
//    protected:
//     static void SetUpTestSuite() { open_ui(Templates()); }
//     void SetUp() override {
//       WindowSuite::SetUp();
//       if (IsSkipped() || HasFatalFailure()) return;
//       ...
//     }
//   };
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/window_ui.h"

namespace uitest {

class WindowSuite : public ::testing::Test {
 protected:
  // Opens the suite's back end on `templates` (kept by the caller for the
  // suite's life) when the X server runs.
  static void open_ui(const platform::ui::TemplateSet& templates);
  static void TearDownTestSuite();
  // Skips without Xvfb; fails when the X server or the toolkit does not run.
  void SetUp() override;

  // Lets the toolkit and the X server finish pending work (maps, paints, deletes).
  static void settle();
  // Settles, then captures the dialog as <dir>/<name> (see save_capture).
  static void capture(platform::ui::Dialog& dialog, const std::string& dir, const std::string& name);

  static inline platform::ui::WindowUi* ui_ = nullptr;
};

}  // namespace uitest
