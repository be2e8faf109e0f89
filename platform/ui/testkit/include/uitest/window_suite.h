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
//
// A suite with a fixture of its own derives from WindowSuiteOn<Fixture> and
// calls the fixture's SetUp itself once WindowSuiteOn's has passed. A suite that
// needs a back end of its own kind (one that records what it is asked, say)
// opens it with open_ui<Kind>(templates).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/window_ui.h"
#include "uitest/x_server.h"

namespace uitest {

// The steps behind WindowSuiteOn, on the suite's back end.
void settle(platform::ui::WindowUi& ui);
void capture(platform::ui::WindowUi& ui, platform::ui::Dialog& dialog, const std::string& dir,
             const std::string& name);

template <class Fixture>
class WindowSuiteOn : public Fixture {
 protected:
  // Opens the suite's back end (a `Kind`, a WindowUi by default) on `templates`
  // (kept by the caller for the suite's life) when the X server runs.
  template <class Kind = platform::ui::WindowUi>
  static void open_ui(const platform::ui::TemplateSet& templates) {
    if (x_server().running) ui_ = new Kind(templates);
  }
  static void TearDownTestSuite() {
    delete ui_;
    ui_ = nullptr;
  }
  // Skips without Xvfb; fails when the X server or the toolkit does not run.
  void SetUp() override {
    UITEST_NEED_X_SERVER();
    ASSERT_TRUE(ui_ && ui_->ok()) << "the toolkit cannot open " << x_server().display;
  }

  // Lets the toolkit and the X server finish pending work (maps, paints, deletes).
  static void settle() { uitest::settle(*ui_); }
  // Settles, then captures the dialog as <dir>/<name> (see save_capture).
  static void capture(platform::ui::Dialog& dialog, const std::string& dir, const std::string& name) {
    uitest::capture(*ui_, dialog, dir, name);
  }

  static inline platform::ui::WindowUi* ui_ = nullptr;
};

class WindowSuite : public WindowSuiteOn<::testing::Test> {};

}  // namespace uitest
