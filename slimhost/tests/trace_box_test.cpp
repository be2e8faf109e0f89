// The engine's trace message boxes: at log level TRACE with ShowError on, each
// frame written and each answer read is shown in a Yes/No box before and after
// the step, through the dialog layer; No ends the request with 1 at once.
#include "compact/compact_printer.h"
#include "compact/compact_serial_line.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/headless_ui.h"
#include "platform/ui/ui_notifier.h"
#include "slim_test_support.h"
#include "tavo_error_log.h"
#include "testkit/wait.h"

namespace {

class TraceBoxTest : public SlimTest {
 protected:
  void SetUp() override {
    line_ = std::make_unique<sim::CompactSerialLine>(printer_);
    std::string error;
    ASSERT_TRUE(line_->Start(1, &error)) << error;
    engine_ = std::make_unique<CLumo58Mon>(Lumo58DeviceInfo{"P1", 1, 1, {}});
    ASSERT_EQ(engine_->Init(), 0);
    // The printer's start-up happens on the first lock read, before boxes are on.
    WORD r = 1;
    Exchange(*engine_, ReadRequest(0xA204), &r);
    ASSERT_EQ(r, 0);
    printer_.ClearFrames();
    ui_.set_failure_hook([](const std::string& what) { ADD_FAILURE() << what; });
  }
  void TearDown() override {
    TavoLogSetShowError(false);
    engine_->Exit();
    line_->Stop();
  }
  static void Boxes(int level, bool showError) {
    TavoLogOpen("trace", level, false, showError, "LOG");
    TavoLogSetShowError(showError);
  }

  sim::CompactPrinter printer_;
  std::unique_ptr<sim::CompactSerialLine> line_;
  std::unique_ptr<CLumo58Mon> engine_;
  platform::ui::TemplateSet templates_;
  platform::ui::HeadlessUi ui_{templates_};
  platform::ui::UiNotifier notifier_{ui_};
  platform::ScopedNotifier scoped_{notifier_};
};

// A state read is one status frame and its answer: four boxes when all say Yes.
TEST_F(TraceBoxTest, BoxesBeforeAndAfterEachStep) {
  Boxes(TAVO_LOG_TRACE, true);
  for (int i = 0; i < 4; ++i) ui_.answer_box(platform::IDYES);
  WORD r = 1;
  Exchange(*engine_, ReadRequest(0x3203), &r);
  EXPECT_EQ(r, 0);
  const auto& boxes = ui_.boxes();
  ASSERT_EQ(boxes.size(), 4u);
  const char* captions[] = {"TRACE Lumo58: VOR SENDEN", "TRACE Lumo58: NACH SENDEN", "TRACE Lumo58: VOR LESEN",
                            "TRACE Lumo58: NACH LESEN"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(boxes[i].caption, captions[i]);
    EXPECT_EQ(boxes[i].style, platform::MB_YESNO);
  }
  EXPECT_EQ(boxes[0].text, "CLumo58Mon::GetLumo58State(): HOST -> P1:{SOH|0x30|0x4b|ETB}");
  EXPECT_EQ(boxes[0].text.find("success"), std::string::npos) << "not written yet";
  EXPECT_NE(boxes[1].text.find(", success=1"), std::string::npos) << boxes[1].text;
  EXPECT_NE(boxes[3].text.find("P1 -> HOST:{0x4b}"), std::string::npos) << boxes[3].text;
  EXPECT_EQ(printer_.Frames().size(), 1u);
}

// No at a box stops the request there with result 1.
TEST_F(TraceBoxTest, NoEndsTheRequest) {
  Boxes(TAVO_LOG_TRACE, true);
  const struct {
    int yesBefore;  // boxes answered Yes before the No
    size_t frames;  // frames the printer got
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}};
  for (const auto& c : cases) {
    printer_.ClearFrames();
    const size_t before = ui_.boxes().size();
    for (int i = 0; i < c.yesBefore; ++i) ui_.answer_box(platform::IDYES);
    ui_.answer_box(platform::IDNO);
    WORD r = 0;
    DWORD handle = 0;
    TelPtr request = ReadRequest(0x3203);
    r = engine_->Send(&handle, request.get(), 2000);
    EXPECT_EQ(r, 1) << c.yesBefore;
    EXPECT_EQ(ui_.boxes().size() - before, size_t(c.yesBefore + 1)) << c.yesBefore;
    EXPECT_TRUE(testkit::WaitUntil([&] { return printer_.Frames().size() == c.frames; }, 3000)) << c.yesBefore;
    EXPECT_EQ(engine_->PendingReplies(), 0u);
    // A request without boxes takes up what the stopped one left on the line.
    // It may read the stopped request's answer before the printer has taken its
    // own frame, so the frames are counted before the next case starts.
    TavoLogSetShowError(false);
    Exchange(*engine_, ReadRequest(0x3203), &r);
    EXPECT_TRUE(testkit::WaitUntil([&] { return printer_.Frames().size() == c.frames + 1; }, 3000));
    TavoLogSetShowError(true);
  }
}

// Boxes only at level TRACE and only with ShowError.
TEST_F(TraceBoxTest, NoBoxesOtherwise) {
  const struct {
    int level;
    bool showError;
  } cases[] = {{TAVO_LOG_DEBUG, true}, {TAVO_LOG_TRACE, false}, {TAVO_LOG_NORMAL, true}};
  for (const auto& c : cases) {
    Boxes(c.level, c.showError);
    WORD r = 1;
    Exchange(*engine_, ReadRequest(0x3203), &r);
    EXPECT_EQ(r, 0) << c.level;
  }
  EXPECT_TRUE(ui_.boxes().empty());
}

}  // namespace
