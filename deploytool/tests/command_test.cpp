// The installer's command line: splitting, the usage and parameter boxes, the
// dispatch of options and their groups, the error report, the trace and the exit
// codes.
#include <cstring>

#include "command/error_report.h"
#include "command/split_command_line.h"
#include "command/usage.h"
#include "deploy_fixture.h"

namespace deploytool_test {
namespace {

using deploytool::SplitCommandLine;

// Tests of the command line, from its raw text to the exit code. Split gives the splitter a
// NUL-terminated copy of a line and copies the words out as strings before its buffers go; the
// usage text is read by a direct call. The Dispatch cases hand a whole line to the installer
// through Run and then compare the exit code (0 done, 1 usage box, 2 failure), the captured boxes
// and trace, and what is left in the spooler. Boxes pile up within a test, so a case with several
// runs compares counts or looks at the newest box.
std::vector<std::string> Split(const std::string& line) {
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  std::unique_ptr<char*[]> words;
  // Neither a word count nor the -1 for null arguments, so a splitter that leaves the count unset
  // is noticed.
  int count = -2;
  // The macro takes count by reference and compares after the call, so it sees the stored value
  // whatever the order of evaluation.
  EXPECT_EQ(SplitCommandLine(text.data(), &words, &count), count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(words[i]);
  return out;
}

TEST(SplitCommandLine, Words) {
  using W = std::vector<std::string>;
  // A quote at the start of a word opens a quoted word that runs to the next quote, or to the end
  // of the line if there is none. The closing quote ends the word even without a blank, so "f"g
  // gives f and g, while the quote inside d"e is an ordinary character. A pair of quotes is one
  // empty word; an empty or blank line has no words.
  const std::pair<std::string, W> cases[] = {
      {"a \"b c\" d\"e \"f\"g", W{"a", "b c", "d\"e", "f", "g"}},
      {"\"\"", W{""}},
      {"\"abc", W{"abc"}},
      {"", W{}},
      {" \t ", W{}},
      {"  one\ttwo  ", W{"one", "two"}},
  };
  for (const auto& [line, words] : cases) EXPECT_EQ(Split(line), words) << line;
}

TEST(SplitCommandLine, NullArgumentsGiveMinusOne) {
  char text[] = "a b";
  std::unique_ptr<char*[]> words;
  int count = 0;
  EXPECT_EQ(SplitCommandLine(nullptr, &words, &count), -1);
  EXPECT_EQ(SplitCommandLine(text, nullptr, &count), -1);
  EXPECT_EQ(SplitCommandLine(text, &words, nullptr), -1);
}

TEST(Usage, TextLinesAreIndentedAndJoinedByCrLf) {
  const std::string text = deploytool::UsageText();
  // rfind from position 0 can match at the start alone, so this is a "begins with" test.
  EXPECT_EQ(text.rfind("usage: lumoinstall [-v] ...\r\n" + std::string(18, ' ') + "[-adddev monitorname]\r\n", 0), 0u);
  EXPECT_TRUE(text.ends_with("\r\n" + std::string(18, ' ') + "[-removemon]"));
  // Starts at 1 because the last line has no CR LF: 18 line ends make 19 lines.
  std::size_t lines = 1;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 19u);
  // -testparam works as an option but is left out of the usage text.
  EXPECT_EQ(text.find("testparam"), std::string::npos);
}

using Dispatch = DeployFixture;

TEST_F(Dispatch, NoArgumentShowsUsage) {
  EXPECT_EQ(Run(""), 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "LumoInstall");
  EXPECT_EQ(Boxes()[0].text, deploytool::UsageText());
  EXPECT_EQ(Boxes()[0].style, platform::MB_OK | platform::MB_ICONINFORMATION);
  EXPECT_TRUE(Trace().ends_with("command line:\ndeploytool\nprint usage...\n")) << Trace();
}

TEST_F(Dispatch, UsageExits) {
  // Each shows the usage box once and ends with 1, whatever ran before: an
  // option met while another is pending, and a group cut short, down to an
  // option word standing last with none of its words.
  const char* lines[] = {"-foo", "-extract a b c -v", "-extract a b c -info", "-listprt C:\\x.ini -removemon",
                         "-listprt C:\\x.ini -testparam", "-instprt p m", "-addform %NULL% F 100",
                         "-instdrv winxp M a b c", "-removeall D", "-listprt", "-listform", "-deldrv", "-chkdrv",
                         "-v -instdrv"};
  // A group is short when one word is missing: "-instdrv winxp M a b c" has five of the six words
  // it needs (environment, model, driver, data, config, help), and "-instprt p m" lacks the port.
  for (const char* line : lines) {
    const std::size_t before = Boxes().size();
    EXPECT_EQ(Run(line), 1) << line;
    ASSERT_EQ(Boxes().size(), before + 1) << line;
    EXPECT_EQ(Boxes().back().caption, "LumoInstall") << line;
  }
}

TEST_F(Dispatch, RepeatedGroupsAndPlainWords) {
  ASSERT_TRUE(AddDriver(u"A"));
  ASSERT_TRUE(AddDriver(u"B"));
  ASSERT_TRUE(AddDriver(u"C"));
  // The plain word x meets no pending option and is skipped. -deldrv takes one word per group, so
  // A and B are two runs of the same worker.
  EXPECT_EQ(Run("x -deldrv A B"), 0);
  EXPECT_FALSE(HasDriver(u"A"));
  EXPECT_FALSE(HasDriver(u"B"));
  EXPECT_TRUE(HasDriver(u"C"));
  EXPECT_TRUE(Boxes().empty());
  // After a run the option is still pending: "-v" then meets it.
  EXPECT_EQ(Run("-deldrv C -v"), 1);
  // The group before the "-v" was complete and has been carried out, although the run ends with
  // the usage box.
  EXPECT_FALSE(HasDriver(u"C"));
}

TEST_F(Dispatch, OptionWhilePendingStopsBeforeTheSecondOption) {
  EXPECT_EQ(Run("-instmon testmon.so \"ORVANTA LUMO-Port\" winxp -instprt P M TEST1"), 1);
  // The first option's work stays: the monitor is installed, while -instprt, met with -instmon
  // still pending, is not begun.
  EXPECT_EQ(Monitors(), std::vector<std::u16string>{u"ORVANTA LUMO-Port"});
  EXPECT_TRUE(Printers().empty());
}

TEST_F(Dispatch, TraceOfOneRun) {
  ASSERT_TRUE(AddDriver(u"A"));
  EXPECT_EQ(Run("-deldrv A"), 0);
  // The expected date is this test's own compile date, so the installer and the test have to be
  // built on the same day. Each word is traced with its number when it is inspected; the option
  // and its group are traced again when the worker is about to run.
  const std::string expected = std::string("Deploytool.exe\n") + __DATE__ +
                               "\ncommand line:\ndeploytool -deldrv A\n"
                               "inspecting argument:\n  1\n-deldrv\n"
                               "inspecting argument:\n  2\nA\n"
                               "-deldrv\nA\nentering deleteDriver()\nleaving deleteDriver()\n";
  EXPECT_EQ(Trace(), expected);
}

TEST_F(Dispatch, FailingWorkerStopsTheLoopAndReportsWithVerbose) {
  ASSERT_TRUE(AddDriver(u"B"));
  EXPECT_EQ(Run("-deldrv nothere B"), 2);
  EXPECT_TRUE(HasDriver(u"B")) << "the loop stops after the failing run";
  EXPECT_TRUE(Boxes().empty()) << "no box without -v";
  // The failing delete waits 11 times for 500 ms, 5500 ms in all, which the fixture adds up
  // without sleeping. It is read before the second run, which adds its own waits to the same
  // total.
  EXPECT_EQ(slept_ms_, 11u * 500u);
  EXPECT_NE(Trace().find("leaving deleteDriver()"), std::string::npos);

  EXPECT_EQ(Run("-v -deldrv nothere"), 2);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "LumoInstall - ERROR");
  EXPECT_EQ(Boxes()[0].style, platform::MB_OK | platform::MB_ICONERROR);
  // For a driver the box holds the error message alone; monitor failures and failed driver
  // installations add a line with the name and environment.
  EXPECT_EQ(Boxes()[0].text, deploytool::ErrorMessage(ERROR_UNKNOWN_PRINTER_DRIVER));
}

TEST_F(Dispatch, ErrorBoxIsCutToItsBuffer) {
  const std::string monitor(400, 'M');
  EXPECT_EQ(Run("-v -instmon missing.so " + monitor + " winxp"), 2);
  ASSERT_EQ(Boxes().size(), 1u);
  // The message, a CR LF and the 400 letters would be longer than the box's text may be, so the
  // end is cut, the environment with it, and 255 characters remain.
  EXPECT_EQ(Boxes()[0].text.size(), 255u);
  EXPECT_NE(Boxes()[0].text.find("\r\nMMMM"), std::string::npos);
}

TEST_F(Dispatch, ParameterBox) {
  EXPECT_EQ(Run("-testparam a \"b c\""), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "LumoInstall - Test Parameters");
  EXPECT_EQ(Boxes()[0].style, platform::MB_OK);
  // The program's own name counts as parameter 0, and the words are shown after splitting, so "b
  // c" has lost its quotes.
  EXPECT_EQ(Boxes()[0].text, "parameters:\r\n  0: 'deploytool'\r\n  1: '-testparam'\r\n  2: 'a'\r\n  3: 'b c'\r\n");
}

TEST_F(Dispatch, ParameterBoxIsCutToItsBuffer) {
  std::string words = "-testparam";
  // 100 words of 500 letters are over 50000 characters, well beyond the 32768 the box text has to
  // stay below.
  for (int i = 0; i < 100; ++i) words += " " + std::string(500, 'a' + i % 26);
  EXPECT_EQ(Run(words), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_LT(Boxes()[0].text.size(), 32768u);
  // The text is cut between lines, not inside one. A line here takes 500 letters plus its number,
  // quotes and CR LF, about 510 characters, so less than 520 may be left unused.
  EXPECT_GT(Boxes()[0].text.size(), 32768u - 520u);
  EXPECT_TRUE(Boxes()[0].text.ends_with("'\r\n"));
}

TEST_F(Dispatch, CheckDriverList) {
  PutDriverFile("f1");
  PutDriverFile("f2");
  // A file of 0 bytes counts as missing, which the second run relies on.
  PutDriverFile("empty", 0);
  EXPECT_EQ(Run("-chkdrv f1 f2"), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "LumoInstall - check driver");
  EXPECT_EQ(Boxes()[0].text, "All drivers have been found in place");

  // The failure box comes without -v and names the file that was not found.
  EXPECT_EQ(Run("-chkdrv f1 empty f2"), 2);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].caption, "LumoInstall - check driver FAILED");
  EXPECT_EQ(Boxes()[1].text, "empty");
  EXPECT_EQ(Boxes()[1].style, platform::MB_OK | platform::MB_ICONERROR);

  // The list ends at an option word, which is dispatched anew; "/x" ends it too
  // and is then a plain word with nothing pending.
  ASSERT_TRUE(AddDriver(u"A"));
  // With the list ended by -deldrv, the files found so far bring no box and the run still ends
  // with 0.
  EXPECT_EQ(Run("-chkdrv f1 f2 -deldrv A"), 0);
  EXPECT_FALSE(HasDriver(u"A"));
  EXPECT_EQ(Run("-chkdrv f1 /x f2"), 0);
  EXPECT_EQ(Boxes().size(), 2u) << "no 'All drivers' box when the list ends early";
}

TEST_F(Dispatch, InstallDriverChecksFromTheDataFileOn) {
  PutDriverFile("data");
  PutDriverFile("cfg");
  PutDriverFile("help");
  PutDriverFile("dep1");
  // The driver file itself is not checked here (the spooler then refuses it).
  EXPECT_EQ(Run("-instdrv winxp M nodriver data cfg help dep1 dep2"), 2);
  // One box, shown without -v: it names dep2, the one missing file from the data file on, and says
  // nothing of nodriver.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "LumoInstall - missing driver file");
  EXPECT_EQ(Boxes()[0].text, "dep2");
  EXPECT_FALSE(HasDriver(u"M"));
}

TEST_F(Dispatch, InfoBoxAndSkippedWords) {
  // -info needs no words and ends with 0 here. The same option met while another is pending gives
  // the usage box instead.
  EXPECT_EQ(Run("x -info"), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "LumoInstall - Information");
  EXPECT_EQ(Boxes()[0].text,
            "Summary:\r\n========\r\n - Printer Driver Directory: 'C:\\Windows\\System32\\spool\\drivers\\w32x86'\r\n");
  // -info is word 2, after the skipped x; it is traced once when inspected and once when
  // dispatched.
  EXPECT_NE(Trace().find("  2\n-info\n-info\n"), std::string::npos) << Trace();
}

}  // namespace
}  // namespace deploytool_test
