/*
 * Runs small scripts against the sample dialog without a display and compares the log file with
 * the exact expected text. A test creates the runner, adds its own steps, writes the script and
 * loads it, and only then opens a dialog, whose modal run carries out the steps. The script and
 * log files are the shared state: the fixture removes the log before a test and both files after
 * it.
 */
#include "platform/ui/script_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/notifier.h"
#include "sample_dialog.h"

using namespace platform::ui;
using namespace sample;

namespace {

struct ScriptRunnerTest : ::testing::Test {
  TemplateSet set = templates();
  // Built from `set`, so `set` must stay declared before it.
  HeadlessUi ui{set};
  // One folder per test: ctest runs the tests of this program side by side.
  const std::string dir = ::testing::TempDir() + "runner_" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                          std::to_string(getpid()) + "_";
  // `dir` ends in an underscore, not a slash, so it is a prefix: the test name and process id
  // become part of the file name.
  const std::string script = dir + "runner_test.script";
  const std::string log_path = dir + "runner_test.log";

  ScriptRunnerTest() { std::remove(log_path.c_str()); }
  ~ScriptRunnerTest() override {
    std::remove(script.c_str());
    std::remove(log_path.c_str());
  }
  void Write(const std::string& text) const { std::ofstream(script, std::ios::binary) << text; }
  std::string Log() const {
    std::ostringstream out;
    // With no log file the insertion fails and the result is an empty string.
    out << std::ifstream(log_path, std::ios::binary).rdbuf();
    return out.str();
  }
};

TEST_F(ScriptRunnerTest, DrivesTheDialogAndLogsWhatItShowed) {
  ScriptRunner runner(ui, log_path);
  std::vector<std::string> seen;
  // The two numbers are the least and most words allowed, the step's own name included, so s[1] is
  // the one argument.
  runner.add_step("note", {2, 2, [&](Dialog& d, const ScriptRunner::Words& s) {
                             seen.push_back(s[1] + "@" + std::to_string(d.template_id()));
                             return true;
                           }});
  Write(
      "# comment\r\n"
      "dialog 100\r\n"
      "click 1\n"  // refused: OK is disabled until a name is typed
      "text 1001   a  b\n"
      "note here\n"
      "log 1001\n"
      "log 4242\n"
      "click 1\n"
      "log 1001\n"  // not reached: the dialog has ended
      "dialog 100\n");
  ASSERT_TRUE(runner.load(script));
  SampleDialog a(ui), b(ui);
  // The first dialog runs up to the click that ends it. The second takes the block after the next
  // "dialog 100", which has no steps, so it is cancelled and logged as left open.
  EXPECT_EQ(a.do_modal(), platform::IDOK);
  EXPECT_EQ(b.do_modal(), platform::IDCANCEL);
  const std::string log = Log();
  const size_t first = log.find('\n');
  EXPECT_EQ(log.substr(0, 10), "dialog 100") << log;
  // Only the start of the first line is fixed above. The rest of that line is taken from the log
  // itself and must appear again unchanged for the second dialog.
  EXPECT_EQ(log.substr(first + 1),
            "refused click 1\n"
            "control 1001 visible=1 enabled=1 sel=-1 text=a  b\n"
            "control 4242 missing\n" +
                log.substr(0, first) +
                "\n"
                "failure the script left dialog 100 open\n");
  EXPECT_EQ(seen, std::vector<std::string>{"here@100"});
}

TEST_F(ScriptRunnerTest, AnAddedStepReplacesTheBuiltInOne) {
  ScriptRunner runner(ui, log_path);
  runner.add_step("log", {2, 2, [&](Dialog&, const ScriptRunner::Words& s) {
                            runner.log("mine " + s[1]);
                            // Returning false makes the runner add "refused log 1001" after the
                            // step's own line.
                            return false;
                          }});
  // Number 0 accepts a dialog of any id, here 100, and "end 3" makes 3 the modal result.
  Write("dialog 0\nlog 1001\nend 3\n");
  ASSERT_TRUE(runner.load(script));
  SampleDialog d(ui);
  EXPECT_EQ(d.do_modal(), 3);
  const std::string log = Log();
  EXPECT_EQ(log.substr(log.find('\n') + 1), "mine 1001\nrefused log 1001\n");
}

TEST_F(ScriptRunnerTest, BadScriptsAreRefusedAndNamed) {
  const struct {
    const char* script;
    const char* named;
  } rows[] = {
      {"click 1\n", "click 1"},  // a step before any dialog
      {"dialog 100\nclick\n", "click"},
      {"dialog 100\nselect 1010\n", "select 1010"},
      {"dialog 100\nend 1 2\n", "end 1 2"},
      {"dialog 100\nwait-raise 10\n", "wait-raise 10"},
      {"box\n", "box"},
      {"dialog\n", "dialog"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    // Log() returns the whole file, so each row needs to start without the previous row's failure.
    std::remove(log_path.c_str());
    HeadlessUi fresh(set);
    ScriptRunner runner(fresh, log_path);
    Write(row.script);
    EXPECT_FALSE(runner.load(script));
    // The log names the faulty line, not the first one: for the second row that is "click", which
    // lacks its control id.
    EXPECT_EQ(Log(), std::string("failure script line not understood: ") + row.named + "\n");
  }
  std::remove(log_path.c_str());
  ScriptRunner runner(ui, log_path);
  EXPECT_FALSE(runner.load(dir + "no-such.script"));
  EXPECT_EQ(Log(), "failure cannot read the script " + dir + "no-such.script\n");
}

TEST_F(ScriptRunnerTest, BoxesAreAnsweredInOrderAndLoggedOnRequest) {
  ScriptRunner runner(ui, log_path);
  Write("box 6\nbox 7\n");
  ASSERT_TRUE(runner.load(script));
  SampleDialog d(ui);
  // The dialog is created but never run modally, so the answers 6 (yes) and 7 (no) are used
  // without any dialog step.
  ASSERT_TRUE(d.create());
  EXPECT_EQ(d.message_box("first\nline", "Cap", platform::MB_YESNO), platform::IDYES);
  EXPECT_EQ(d.message_box("second", "Cap", platform::MB_YESNO), platform::IDNO);
  runner.log_boxes();
  // The boxes are written only by log_boxes, with line breaks kept as they are; one_line is what
  // turns a break into a backslash and an n.
  EXPECT_EQ(Log(), "box Cap|first\nline\nbox Cap|second\n");
  EXPECT_EQ(ScriptRunner::one_line("a\nb\n"), "a\\nb\\n");
}

}  // namespace
