// The prompts in real windows on the tests' own X server: each of the four with
// the texts of the language file and its pictures, the count-down on the Retry
// button, the buttons pressed with the pointer, and a prompt shown by the prompt
// program, as the monitor shows it where it has a display. The captures land in
// build/<preset>/artifacts/lumopmon.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "dialogs/prompt_dialog.h"
#include "dialogs/prompt_templates.h"
#include "dialogs/window_prompt_service.h"
#include "langtexts/language_files.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/test_root.h"
#include "platform/ui/window_ui.h"
#include "settings/monitor_paths.h"
#include "testkit/child_process.h"
#include "testkit/wait.h"
#include "texts/language_texts.h"
#include "uitest/layout_checks.h"
#include "uitest/window_checks.h"
#include "uitest/window_suite.h"
#include "uitest/x_windows.h"

namespace {

namespace pc = prompt_control;
using platform::ui::Dialog;

constexpr const char* kTexts =
    "1;101=Retry\r\n1;102=Try again\r\n1;103=Cancel\r\n1;104=Current operating mode:\r\n"
    "1;105=with carrier tape\r\n1;108=The print head is open.\r\n1;111=The printer reports a warning.\r\n"
    "1;112=The printer reports an error.\r\n1;114=The printer does not answer.\r\n"
    "1;121=The printer's operating mode does not suit the label.\r\n"
    "1;132=Please check the printer.\r\n";

// Records the prompts the monitor asks for, to show them here.
class Recorder : public PromptService {
 public:
  int prompt(const PromptRequest& r) override {
    asked.push_back(r);
    return kPromptCancel;
  }
  std::vector<PromptRequest> asked;
};

// A prompt asked on a thread of its own; its answer once `done`.
struct Asked {
  explicit Asked(std::function<int()> ask) : thread([this, ask] {
    answer = ask();
    done = true;
  }) {}
  std::atomic<bool> done{false};
  std::atomic<int> answer{0};
  std::jthread thread;
};

class PromptWindowTest : public uitest::WindowSuite {
 protected:
  static void SetUpTestSuite() { open_ui(promptTemplates()); }
  void SetUp() override {
    WindowSuite::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    resetPathCaches();
    resetLanguageTexts();
    const std::string languages = getLanguageFilePath();
    platform::create_directories(languages.substr(0, languages.rfind('\\')));
    ASSERT_TRUE(platform::write_file_atomic(languages, kTexts));
    platform::profile_write_string(getSettingsFilePath(), "General", "ShowDialogBox", "1");
  }
  void TearDown() override {
    setPromptService(nullptr);
    if (ui_) settle();
    resetLanguageTexts();
    resetPathCaches();
  }
  // The monitor's prompt of `ask`, as its service receives it.
  static PromptRequest asked(const std::function<void()>& ask) {
    Recorder recorder;
    setPromptService(&recorder);
    ask();
    setPromptService(nullptr);
    EXPECT_EQ(recorder.asked.size(), 1u);
    return recorder.asked.empty() ? PromptRequest{} : recorder.asked[0];
  }
  // Clicks control `id` with the pointer and waits for the dialog to end.
  static void press(Dialog& d, int id) {
    auto centre = ui_->screen_centre(d, id);
    ASSERT_TRUE(centre.has_value());
    ASSERT_TRUE(ui_->click_at(centre->first, centre->second));
    EXPECT_TRUE(ui_->run_until([&] { return d.ended(); }, 10000));
  }

  platform::TestRoot root_;
};

TEST_F(PromptWindowTest, EachPromptShowsItsTextsAndPicturesAndAnswersItsButtons) {
  struct Row {
    const char* name;
    std::function<void()> ask;
    const char* retry;  // null: no Retry button
    const char* message;
    int press;
    int answer;
  } rows[] = {
      {"error", [] { showErrorDialog("Lumo 80", getText(112), getText(103), 121); }, nullptr,
       "The printer reports an error. Please check the printer.", pc::kCancel, kPromptCancel},
      {"error_retry", [] { LumoErrorBox::display("Lumo 80", getText(108), getText(101), getText(103), 113, 0); },
       "Retry", "The print head is open. Please check the printer.", pc::kRetry, kPromptRetry},
      {"warning_retry", [] { showWarningDialog("Lumo 80", getText(111), getText(102), getText(103), 121, 0); },
       "Try again", "The printer reports a warning. Please check the printer.", pc::kCancel, kPromptCancel},
      {"operating_mode", [] { showModeDialog("Lumo 80", getText(121), getText(101), getText(103), 4); }, "Retry",
       "The printer's operating mode does not suit the label. Please check the printer.", pc::kRetry, kPromptRetry},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PromptDialog d(*ui_, asked(row.ask));
    ASSERT_TRUE(d.create());
    ui_->show(d);
    settle();
    EXPECT_EQ(ui_->shown(d, pc::kMessage)->text, row.message);
    EXPECT_EQ(ui_->shown(d, pc::kCancel)->text, "Cancel");
    EXPECT_EQ(ui_->shown(d, pc::kRetry).has_value(), row.retry != nullptr);
    if (row.retry) {
      EXPECT_EQ(ui_->shown(d, pc::kRetry)->text, row.retry);
    }
    const auto shot = ui_->capture(d);
    ASSERT_TRUE(shot.has_value());
    // The etched line above the buttons: a dark line over a light one.
    const platform::ui::Rect line = ui_->pixel_rect(d, pc::kLine).value();
    const platform::ui::Rgb dark = shot->at(line.x + line.cx / 2, line.y);
    EXPECT_LT(dark.r + dark.g + dark.b, 3 * 180) << int(dark.r);
    if (line.cy > 1) {
      const platform::ui::Rgb light = shot->at(line.x + line.cx / 2, line.y + 1);
      EXPECT_GT(light.r + light.g + light.b, dark.r + dark.g + dark.b);
    }
    if (d.template_id() == dialog::kMode) {
      EXPECT_EQ(ui_->shown(d, pc::kModeGroup)->text, "Current operating mode:");
      EXPECT_EQ(ui_->shown(d, pc::kModeLine)->text, "with carrier tape");
      // The mode line is centred: as much room left of its text as right of it.
      const platform::ui::Rect r = ui_->pixel_rect(d, pc::kModeLine).value();
      int first = -1, last = -1;
      for (int x = r.x; x < r.x + r.cx; ++x)
        for (int y = r.y; y < r.y + r.cy; ++y)
          if (shot->at(x, y).r < 100) {
            if (first < 0) first = x;
            last = x;
          }
      ASSERT_GE(first, 0);
      EXPECT_NEAR(first - r.x, r.x + r.cx - 1 - last, 3);
    }
    uitest::expect_template_rects(*ui_, d, uitest::Controls::All);
    capture(d, LUMOPMON_ARTIFACT_DIR, std::string("prompt_") + row.name + ".png");
    press(d, row.press);
    EXPECT_EQ(d.result(), row.answer);
    d.destroy();
  }
}

// The retry prompt counts down on its Retry button as the clock moves, and
// presses Retry itself when AutoRetryTime has passed.
TEST_F(PromptWindowTest, RetryPromptCountsDownAndRetriesByItself) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  PromptDialog d(*ui_, asked([] {
    LumoErrorBox::display("Lumo 80", getText(114), getText(101), getText(103), 109, 10000);
  }));
  ASSERT_TRUE(d.create());
  ui_->show(d);
  settle();
  EXPECT_EQ(ui_->shown(d, pc::kRetry)->text, "Retry (10)");
  clock.advance_ms(3000);
  EXPECT_TRUE(ui_->run_until([&] { return ui_->shown(d, pc::kRetry)->text == "Retry (7)"; }, 10000));
  capture(d, LUMOPMON_ARTIFACT_DIR, "prompt_count_down.png");
  EXPECT_FALSE(d.ended());
  clock.advance_ms(7000);
  EXPECT_TRUE(ui_->run_until([&] { return d.ended(); }, 10000));
  EXPECT_EQ(d.result(), kPromptRetry);
  d.destroy();
}

// Each prompt, its count-down included, with each of the five shipped language
// files: no two controls overlap, every text fits, the window fits the screen,
// the toolkit warns about nothing; each is captured.
TEST_F(PromptWindowTest, EachPromptIsReadableInEveryLanguage) {
  platform::ManualClock clock;
  platform::ScopedClock scoped(clock);
  const struct {
    const char* name;
    std::function<void()> ask;
  } prompts[] = {
      {"error", [] { showErrorDialog("Lumo 80", getText(112), getText(103), 121); }},
      {"count_down", [] { LumoErrorBox::display("Lumo 80", getText(114), getText(101), getText(103), 109, 11000); }},
      {"warning_retry", [] { showWarningDialog("Lumo 80", getText(111), getText(102), getText(103), 121, 0); }},
      {"operating_mode", [] { showModeDialog("Lumo 80", getText(121), getText(101), getText(103), 4); }},
  };
  for (const char* file : langtexts::kLanguageFileNames) {
    SCOPED_TRACE(file);
    std::string texts;
    ASSERT_TRUE(platform::read_whole_file(std::string(ORVANTA_LANGUAGE_FILES) + "/" + file, &texts));
    ASSERT_TRUE(platform::write_file_atomic(getLanguageFilePath(), texts));
    resetLanguageTexts();
    for (const auto& prompt : prompts) {
      SCOPED_TRACE(prompt.name);
      uitest::StderrCapture errors;
      PromptDialog d(*ui_, asked(prompt.ask));
      ASSERT_TRUE(d.create());
      ui_->show(d);
      settle();
      EXPECT_EQ(uitest::layout_faults(*ui_, d), std::vector<std::string>{});
      capture(d, LUMOPMON_ARTIFACT_DIR,
              std::string("prompt_") + prompt.name + "_" + std::string(file).substr(9, 3) + ".png");
      d.destroy();
      settle();
      EXPECT_EQ(errors.toolkit_lines(), std::vector<std::string>{});
    }
  }
}

// Where the monitor has a display, its prompt is a window of the prompt program:
// the user's close request answers Cancel; an unanswered retry prompt answers
// Retry once its timer has run out.
TEST_F(PromptWindowTest, MonitorShowsItsPromptThroughThePromptProgram) {
  platform::create_directories("C:\\Windows\\System32");
  std::filesystem::create_symlink(LUMOPROMPT_PROGRAM, platform::to_native_path("C:\\Windows\\System32\\lumoprompt"));
  const std::string suppressions = root_.path() + "/lsan.supp";
  ASSERT_TRUE(platform::write_file_atomic(suppressions, uitest::toolkit_leak_suppressions()));
  setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
  ASSERT_TRUE(windowPromptsAvailable());

  // Each prompt is asked on a thread of its own, as a port worker asks it. The
  // prompt programs end with the test, whatever its outcome: `prompts` kills
  // what still runs before the threads waiting on them are joined.
  std::unique_ptr<Asked> closed, timed;
  testkit::Descendants prompts;
  closed = std::make_unique<Asked>(
      [] { return LumoErrorBox::display("Lumo 80 on LUMO1", getText(114), getText(101), getText(103), 109, 60000); });
  const unsigned long window = uitest::find_window("Lumo 80 on LUMO1", 60000);
  ASSERT_NE(window, 0u);
  std::optional<platform::ui::RgbImage> shot;
  EXPECT_TRUE(testkit::WaitUntil([&] { return (shot = uitest::capture_window(window)).has_value(); }));
  if (shot) {
    // This test may run before any other has made the folder.
    std::filesystem::create_directories(LUMOPMON_ARTIFACT_DIR);
    EXPECT_TRUE(platform::ui::save_png(*shot, LUMOPMON_ARTIFACT_DIR "/prompt_program.png"));
  }
  ASSERT_TRUE(uitest::close_window(window));
  ASSERT_TRUE(testkit::WaitUntil([&] { return closed->done.load(); }));
  EXPECT_EQ(closed->answer, kPromptCancel);

  platform::profile_write_string(getSettingsFilePath(), "General", "AutoRetryTime", "300");
  timed = std::make_unique<Asked>(
      [] { return LumoErrorBox::display("Lumo 80", getText(114), getText(101), getText(103), 109, 300); });
  ASSERT_TRUE(testkit::WaitUntil([&] { return timed->done.load(); }));
  EXPECT_EQ(timed->answer, kPromptRetry);
  unsetenv("LSAN_OPTIONS");
}

}  // namespace
