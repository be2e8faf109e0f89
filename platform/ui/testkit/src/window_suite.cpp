#include "uitest/window_suite.h"

#include "uitest/window_checks.h"
#include "uitest/x_server.h"

namespace uitest {

void WindowSuite::open_ui(const platform::ui::TemplateSet& templates) {
  if (x_server().running) ui_ = new platform::ui::WindowUi(templates);
}

void WindowSuite::TearDownTestSuite() {
  delete ui_;
  ui_ = nullptr;
}

void WindowSuite::SetUp() {
  UITEST_NEED_X_SERVER();
  ASSERT_TRUE(ui_ && ui_->ok()) << "the toolkit cannot open " << x_server().display;
}

void WindowSuite::settle() { ui_->run_until([] { return false; }, 300); }

void WindowSuite::capture(platform::ui::Dialog& dialog, const std::string& dir, const std::string& name) {
  settle();
  save_capture(*ui_, dialog, dir + "/" + name);
}

}  // namespace uitest
