// The page end: layout length, paper size from the job's device mode, crop and
// shift, the write's retries, the copies loop, the mode prompt, the empty page,
// and a whole document fed in pieces of any size.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "testkit/clock.h"
#include "platform/files.h"
#include "settings/monitor_paths.h"
#include "tests/handler_fixture.h"

using namespace lumopmon_test;

namespace {
const std::string kDoc = "<document masterunit=\"606\"><printhead res=\"80\" dpi=\"202\"/>";

std::vector<std::string> only(const std::vector<std::string>& trace, std::initializer_list<std::string> names) {
  std::vector<std::string> out;
  for (const std::string& t : trace)
    for (const std::string& n : names)
      if (t.rfind(n, 0) == 0) out.push_back(t);
  return out;
}
}  // namespace

TEST_F(HandlerTest, LayoutLengthByResolution) {
  struct Case {
    unsigned headType;
    const char* res;
    const char* length;
    const char* sent;
  } cases[] = {{4, "80", "1200", "GLC6=00 00 00 32"},   // 400 px → 50 mm
               {4, "80", "1203", "GLC6=00 00 00 33"},   // 401 px → 51 mm
               {9, "120", "1203", "GLC6=00 00 00 22"}}; // 401 px → 34 mm
  for (const Case& c : cases) {
    table_.calls.clear();
    headType_ = c.headType;
    handler();
    EXPECT_EQ(feed(std::string("<document><printhead res=\"") + c.res + "\" dpi=\"202\"/><paper length=\"" + c.length +
                   "\"/><page>" + line(80) + "</page>"),
              0);
    EXPECT_EQ(only(trace(), {"GLC6="}), std::vector<std::string>{c.sent}) << c.length;
  }
}

TEST_F(HandlerTest, PaperSizeFromTheJobsDeviceMode) {
  LumoHandler& h = handler();
  spooler_.hasDevMode = true;
  spooler_.devMode.fields = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
  spooler_.devMode.paperSize = DMPAPER_USER;
  spooler_.devMode.paperWidth = 1000;  // 100.0 mm
  spooler_.devMode.paperLength = 500;
  unsigned width = 0, length = 0;
  std::u16string form;
  ASSERT_EQ(h.getPaperSize(&width, &length, &form), 1);
  EXPECT_EQ(width, 2385u);
  EXPECT_EQ((width + 2) / 3, 795u);  // at resolution 80

  // A form by name (thousandths of mm) and by number.
  spooler_.formList = {{u"A", 50000, 30000}, {u"Label 60", 60000, 40000}};
  spooler_.devMode.paperSize = 0;
  spooler_.devMode.fields = DM_FORMNAME;
  spooler_.devMode.formName = u"Label 60";
  ASSERT_EQ(h.getPaperSize(&width, &length, &form), 1);
  EXPECT_EQ(width, 60000u * 100 / 254 * 606 / 10000);
  EXPECT_EQ(form, u"Label 60");
  spooler_.devMode.fields = 0;
  spooler_.devMode.paperSize = 120;
  EXPECT_EQ(h.getPaperSize(&width, &length, &form), 0);  // fewer forms than 120
  spooler_.hasDevMode = false;
  EXPECT_EQ(h.getPaperSize(&width, &length, &form), 0);
}

TEST_F(HandlerTest, WideFormAsksUnlessExempt) {
  setSetting("ShowDialogBox", "1");
  spooler_.hasDevMode = true;
  spooler_.devMode.fields = DM_FORMNAME;
  spooler_.devMode.formName = u"Orvanta Maximum";
  spooler_.formList = {{u"Orvanta Maximum", 200000, 100000}, {u"Wide", 200000, 100000}};
  handler();
  EXPECT_EQ(feed(kDoc + "<page>" + line(80) + "</page>"), 0);
  EXPECT_TRUE(prompts_.asked.empty());
  EXPECT_TRUE(spooler_.cancels.empty());

  spooler_.devMode.formName = u"Wide";
  handler();
  feed(kDoc + "<page>" + line(80) + "</page>");
  ASSERT_EQ(prompts_.asked.size(), 1u);
  EXPECT_EQ(prompts_.asked[0].message.rfind(getText(122), 0), 0u);
  EXPECT_EQ(spooler_.cancels, std::vector<unsigned>{122});
}

TEST_F(HandlerTest, WidePageIsCroppedNarrowFormIsShifted) {
  setSetting("IgnoreSmallPrintHead", "1");
  handler();
  // 648 px wide: cut to the head's 640 (80 bytes a row).
  EXPECT_EQ(feed(kDoc + "<paper width=\"1944\" length=\"30\"/><page>" + line(81) + "</page>"), 0);
  auto ev = requestsNamed("EV18");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_NE(ev[0].find(bytesOf("62 10 00 00 02 80")), std::string::npos);

  // Head-wide image (no paper width), a form 340 px wide: moved right by 300.
  table_.calls.clear();
  spooler_.hasDevMode = true;
  spooler_.devMode.fields = DM_PAPERSIZE;
  spooler_.devMode.paperSize = DMPAPER_USER;
  spooler_.devMode.paperWidth = 427;  // 1018/606 inch → 340 px
  spooler_.devMode.paperLength = 100;
  handler();
  EXPECT_EQ(feed(kDoc + "<page>" + line(80) + "</page>"), 0);
  ev = requestsNamed("EV18");
  ASSERT_EQ(ev.size(), 1u);
  std::string row(80, '\0');
  row[37] = '\x0F';
  row[38] = static_cast<char>(0xF0);
  EXPECT_NE(ev[0].find(row.substr(0, 60)), std::string::npos) << hexOf(ev[0]);
}

TEST_F(HandlerTest, LostHandleIsClearedAndWrittenAgainWithoutPrompt) {
  setSetting("ShowDialogBox", "1");
  script_[0xA206] = {nack(161, 0xA206, 0)};  // the first label: no handle
  handler();
  EXPECT_EQ(feed(kDoc + "<paper length=\"30\"/><page>" + line(80) + "</page>"), 0);
  EXPECT_TRUE(prompts_.asked.empty());
  const auto t = only(trace(), {"XL", "GLC6=", "EV18", "GetJob1"});
  // Start (XL04), write, refused label, release, the write without a handle, the
  // clear's reserve, the write again, the label.
  // (The layout length is sent once: the device keeps what it last set.)
  EXPECT_EQ(t, (std::vector<std::string>{"XL04?", "GLC6=00 00 00 02", "EV18", "GetJob1", "XL06", "XL05", "XL04?",
                                         "EV18", "GetJob1", "XL06"}));
}

TEST_F(HandlerTest, CompressedWriteRefusedIsWrittenOnceUncompressed) {
  // The printer takes the configuration block: compression is on.
  struct Data : PrinterDataReader {
    DWORD readPrinterData(std::u16string_view, std::u16string_view, BYTE*, DWORD, bool* openFailed) override {
      *openFailed = false;
      return 0;
    }
  } data;
  char path[1024];
  ASSERT_TRUE(GetPrinterCfgFile(std::u16string_view(u"Lumo 80"), path, sizeof path, true));
  ASSERT_TRUE(platform::write_file_atomic(std::string(path), ";\n"));
  handler();
  device_->setPrinterDataReader(&data);
  script_[0x6618] = {nack(1, 0x6618, 0x1111)};
  EXPECT_EQ(feed(kDoc + "<paper length=\"30\"/><page>" + line(80) + "</page>"), 0);
  auto ev = requestsNamed("EV18");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_NE(ev[0].find(bytesOf("61 10 00 01")), std::string::npos);  // compressed
  EXPECT_NE(ev[1].find(bytesOf("61 10 00 00")), std::string::npos);  // plain
  EXPECT_TRUE(spooler_.cancels.empty());
}

TEST_F(HandlerTest, CopiesWaitForTheJobAndThePendingLabel) {
  testkit::TestClock clock;
  handler();
  feed(kDoc + "<copies value=\"3\"/><paper length=\"30\"/><page>" + line(80));
  table_.calls.clear();
  // The second copy finds a label waiting twice.
  script_[0x3203] = {valueL(0x3203, 0), valueL(0x3203, 11), valueL(0x3203, 11), valueL(0x3203, 0)};
  EXPECT_EQ(feed("</page>"), 0);
  EXPECT_EQ(only(trace(), {"GetJob1", "PL03", "XL06"}),
            (std::vector<std::string>{"GetJob1", "PL03?", "XL06", "GetJob1", "PL03?", "GetJob1", "PL03?", "GetJob1",
                                      "PL03?", "XL06", "GetJob1", "PL03?", "XL06"}));
  EXPECT_EQ(clock.slept_ms(), 200u);

  // The job is being deleted during the copies: no label, no give-up.
  table_.calls.clear();
  spooler_.statuses = {0, JOB_STATUS_DELETING};
  feed("<page>" + line(80));
  EXPECT_EQ(feed("</page>"), 0);
  EXPECT_EQ(only(trace(), {"XL06"}).size(), 1u);
  EXPECT_TRUE(spooler_.cancels.empty());
  EXPECT_FALSE(handler_->givenUp());
}

TEST_F(HandlerTest, RefusedLabelWithStatusZeroShowsTheModePrompt) {
  for (const char* dialogs : {"1", "0"}) {
    setSetting("ShowDialogBox", dialogs);
    prompts_.asked.clear();
    spooler_.cancels.clear();
    table_.calls.clear();
    script_[0xA206] = {nack(157, 0xA206, 0x4A81)};
    handler();
    // The parser does not pass on an end tag's answer; the handler holds the give-up.
    feed(kDoc + "<paper length=\"30\"/><page>" + line(80) + "</page>");
    EXPECT_TRUE(handler_->givenUp());
    EXPECT_EQ(spooler_.cancels, std::vector<unsigned>{121}) << dialogs;
    const auto t = trace();
    EXPECT_NE(std::find(t.begin(), t.end(), "GWA2?"), t.end());
    if (dialogs[0] == '1') {
      ASSERT_EQ(prompts_.asked.size(), 1u);
      EXPECT_EQ(prompts_.asked[0].dialogId, dialog::kMode);
      EXPECT_EQ(prompts_.asked[0].picture, 127);  // mode 3
      EXPECT_EQ(prompts_.asked[0].message.rfind(getText(121), 0), 0u);
    } else {
      EXPECT_TRUE(prompts_.asked.empty());
    }
  }
}

TEST_F(HandlerTest, EmptyPagePrintsNothing) {
  handler();
  EXPECT_EQ(feed(kDoc + "<page></page>"), 0);
  EXPECT_TRUE(only(trace(), {"GLC6=", "EV18", "XL06"}).empty());
  EXPECT_TRUE(spooler_.cancels.empty());
}

TEST_F(HandlerTest, WholeDocumentGivesTheSameTraceInAnyPieces) {
  std::string markup = "<document masterunit=\"606\">\n<printhead res=\"80\" dpi=\"202\"/>\n<copies value=\"3\"/>\n"
                       "<paper width=\"1212\" length=\"909\"/>\n";
  for (int page = 0; page < 2; ++page)
    markup += "<page>\n" + line(51) + "\n" + line(51, "0f") + "\n<ymabs value=\"60\"/>" + line(51, "a5") + "\n</page>\n";
  markup += "</document>\n";
  std::vector<std::string> first;
  for (std::size_t piece : {4096u, 7u, 1u}) {
    table_.calls.clear();
    handler();
    ASSERT_EQ(feed(markup, piece), 0) << piece;
    if (first.empty()) {
      first = requestTrace(table_, {"Open", "Close", "GetJob1", "Printed"});
      std::vector<std::string> copies;
      for (int c = 0; c < 3; ++c) copies.insert(copies.end(), {"GetJob1", "PL03?", "XL06"});
      const auto page =
          only(first, {"GLC6=", "EV18", "XL07", "GetJob1", "PL03", "XL06", "Printed", "XL05", "Close"});
      // One write per line (uncompressed); the second page's layout length is the
      // one the printer already has. The job is reported printed after the last
      // label, before the printer's layout length is restored and it is unlocked.
      std::vector<std::string> pages = {"GLC6=00 00 00 26", "EV18", "EV18", "EV18"};
      pages.insert(pages.end(), copies.begin(), copies.end());
      pages.insert(pages.end(), {"XL07", "EV18", "EV18", "EV18"});
      pages.insert(pages.end(), copies.begin(), copies.end());
      pages.insert(pages.end(), {"Printed", "GLC6=00 00 00 3C", "XL05", "Close"});
      // The start's status read comes before the pages.
      EXPECT_EQ(std::vector<std::string>(page.begin() + 1, page.end()), pages);
      EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + 4),
                (std::vector<std::string>{"Open", "PL03?", "XL04?", "WT0C?"}));
    } else {
      EXPECT_EQ(requestTrace(table_, {"Open", "Close", "GetJob1", "Printed"}), first) << piece;
    }
  }
}

TEST_F(HandlerTest, WriteWarningsAskUnlessSwitchedOff) {
  struct Case {
    unsigned debug;
    const char* warn;
    std::vector<unsigned> cancels;
  } cases[] = {{0x4A7D, "1", {113}}, {0x4A81, "1", {125}}, {0x4A7D, "0", {}}, {0x4A81, "0", {}}};
  setSetting("ShowDialogBox", "1");
  for (const Case& c : cases) {
    setSetting("ShowLabelTooShortWarning", c.warn);
    spooler_.cancels.clear();
    table_.calls.clear();
    script_[0x6618] = {nack(1, 0x6618, c.debug)};
    handler();
    feed(kDoc + "<paper length=\"30\"/><page>" + line(80) + "</page>");
    EXPECT_EQ(spooler_.cancels, c.cancels) << std::hex << c.debug << " " << c.warn;
    // Going on prints the label.
    EXPECT_EQ(only(trace(), {"XL06"}).size(), c.cancels.empty() ? 1u : 0u);
  }
}

// The page end's log lines, with the values they stand for: the job's device mode
// by its fields' names, the lists written by their addresses, and a label printed
// again on the connection that is still open.
TEST_F(HandlerTest, PageEndIsLoggedWithItsTexts) {
  setSetting("ShowDialogBox", "1");
  TestLog log;
  handler(80160, log.get());
  spooler_.hasDevMode = true;
  spooler_.devMode.fields = DM_PAPERSIZE | DM_FORMNAME;
  spooler_.devMode.formName = u"Label 60";
  spooler_.formList = {{u"Label 60", 60000, 40000}};
  script_[0xA206] = {nack(5, 0xA206, 0)};
  prompts_.answers = {kPromptRetry};
  EXPECT_EQ(feed(kDoc + "<page>" + line(80) + "</page>"), 0);
  script_[0x6618] = {nack(5, 0x6618, 0x11)};
  prompts_.answers = {};
  feed("<page>" + line(80) + "</page>");
  EXPECT_TRUE(handler_->givenUp());
  handler_.reset();
  device_.reset();
  const std::string text = log.text();
  for (const char* line : {
           "Printing page...",
           "getPaperSize(...)",
           "dmFields: PAPERSIZE FORMNAME",
           "Query page dimensions...",
           "nPixelPageX: 477, nPixelPageY: 318",
           "Using no compression...640 pixel/line",
           "printing page 1 (copies=1)...",
           "check job status...",
           "job status is 0...",
           "pDevice->queryStatus() returned 0.",
           "pDevice->printLabel() returned 2000!",
           "re-use connection.",
           "All pages printed...",
           "Clearing page...",
           "Page cleared successfully...",
       })
    EXPECT_NE(text.find(std::string("; ") + line + "\r\n"), std::string::npos) << line << "\n" << text;
  const std::size_t at = text.find("; pDevice->writeLogo/writeImage(");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at, 45).find("writeImage(0)"), std::string::npos) << "the list written, not a zero";
}
