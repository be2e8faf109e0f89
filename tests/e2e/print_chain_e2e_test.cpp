// A label printed from an image through the whole chain, on each kind of line:
// spoolctl hands the image to the driver stand-in, which renders it through the
// raster plug-in into a job for the spooler daemon; the daemon drives the job
// through the port monitor libspoolgate.so, which sends it through the
// communication server to the simulated printer, which prints it as a picture.
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "linkhost/tavo_driver_communication.h"
#include "platform/com_runtime.h"
#include "platform/peer_check.h"
#include "platform/service.h"
#include "platform/unix_socket.h"
#include "print_chain_fixture.h"

namespace e2e {
namespace {

// The printer prints labels turned (GW9B_180GRAD_ETIKET=1 in its settings), so
// the monitor sends the page as it is: at the printhead's first dot.
constexpr unsigned kPageLeft = 0;

class MainJob : public PrintChain {};

// The requests of the printer's record with each run of pixel blocks as one
// "EV18...", from request `from` on.
std::vector<std::string> Collapsed(const std::vector<std::string>& names, std::size_t from = 0) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < names.size(); ++i) {
    if (names[i] == "EV18" && !out.empty() && out.back() == "EV18...") continue;
    out.push_back(names[i] == "EV18" ? "EV18..." : names[i]);
  }
  return out;
}

TEST_P(MainJob, AnImagePrintsAsTheDriverRenderedItAndASecondJobAsksNoVersion) {
  Start(PrintLineOf(GetParam()));
  if (HasFatalFailure()) return;
  const platform::LabelBitmap image = TestLabel(408, 300);
  const DWORD job = Print(WriteImage(image));
  ASSERT_NE(job, 0u);
  EXPECT_EQ(Wait(job), "sent to printer\n") << Record();

  // Two copies of the label, each the image at the page's place.
  for (int copy : {1, 2}) {
    const auto picture = Picture(copy);
    ASSERT_TRUE(picture.has_value()) << copy << "\n" << Record();
    EXPECT_EQ(picture->width, 640u);
    EXPECT_EQ(picture->height, 304u) << "38 mm of 8 dots";
    EXPECT_EQ(ComparePicture(*picture, image, kPageLeft), "") << copy;
  }
  EXPECT_FALSE(Picture(3).has_value());
  EXPECT_EQ(Statistic("countStart"), 1);
  EXPECT_EQ(Statistic("countSuccess"), 1);
  EXPECT_EQ(Statistic("countFinish"), 1);
  EXPECT_EQ(Statistic("countFail"), -1) << "no job failed";

  // The first job of a fresh port: the server's probe at the open, status,
  // reserve, version, layout length and rotation read, the settings block,
  // printhead type and pixels, rotation, the page's layout length (38 mm), the
  // image blocks, status and print for each copy, the layout length and the
  // rotation restored, release.
  const std::vector<std::string> first = RequestNames();
  const std::vector<std::string> expected = {"GW20", "PL03", "XL04", "WT0C", "GLC6", "GW9B", "LV01",
                                             "GW7F", "EL10", "GW9B", "GLC6", "EV18...", "PL03", "XL06",
                                             "PL03", "XL06", "GLC6", "GW9B", "XL05"};
  EXPECT_EQ(Collapsed(first), expected) << Record();
  EXPECT_NE(Record().find("02C6 GLC6 setting GLC6 = 38 -> acknowledged"), std::string::npos) << Record();

  // A second job on the same port: the version is known.
  const platform::LabelBitmap small = TestLabel(120, 40);
  const DWORD second = Print(WriteImage(small, "small.png"));
  ASSERT_NE(second, 0u);
  EXPECT_EQ(Wait(second), "sent to printer\n") << Record();
  const std::vector<std::string> again = Collapsed(RequestNames(), first.size());
  EXPECT_EQ(std::count(again.begin(), again.end(), "WT0C"), 0) << Record();
  EXPECT_EQ(std::count(again.begin(), again.end(), "XL06"), 2) << Record();
  for (int copy : {3, 4}) {
    const auto picture = Picture(copy);
    ASSERT_TRUE(picture.has_value()) << copy;
    EXPECT_EQ(ComparePicture(*picture, small, kPageLeft), "") << copy;
  }
  EXPECT_EQ(Statistic("countSuccess"), 2);
}

INSTANTIATE_TEST_SUITE_P(Lines, MainJob, ::testing::Values("tcp", "serial", "usb"),
                         [](const auto& info) { return info.param; });

// Faults on the way, over TCP/IP: what the spooler shows, and that the label
// still prints once the cause is gone.
class ChainFaults : public PrintChain {
 protected:
  void SetUp() override {
    PrintChain::SetUp();
    line_ = PrintLineOf("tcp");
  }
  // Waits until the job's status (spoolctl jobs) shows `text` and the printer is
  // paused.
  bool WaitHeld(const std::string& text) {
    return spooler_test::wait_until([&] { return Jobs().find(text) != std::string::npos && PrinterPaused(); }, 60000);
  }
};

TEST_F(ChainFaults, APrintRefusedWith157HoldsTheJobUntilThePrinterIsResumed) {
  Start(line_, "fault nak XL06 157\n");
  if (HasFatalFailure()) return;
  const platform::LabelBitmap image = TestLabel(200, 60);
  const DWORD job = Print(WriteImage(image));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(WaitHeld(kPrintRefusedText)) << Jobs() << Record();
  EXPECT_FALSE(Picture(1).has_value());
  EXPECT_NE(Record().find("A206 XL06 write -> negative acknowledgement return 157"), std::string::npos) << Record();

  ASSERT_EQ(Ctl({"printer", "resume", kPrinter}).exit, 0);
  const std::string waited = Wait(job);
  EXPECT_TRUE(waited.ends_with("sent to printer\n")) << waited;
  const auto picture = Picture(1);
  ASSERT_TRUE(picture.has_value()) << Record();
  EXPECT_EQ(ComparePicture(*picture, image, kPageLeft), "");
  EXPECT_TRUE(Picture(2).has_value()) << "both copies";
}

TEST_F(ChainFaults, MalformedMarkupHoldsTheJobWithTheMarkupError) {
  Start(line_);
  if (HasFatalFailure()) return;
  const std::string file = root_.path() + "/broken.xml";
  ASSERT_TRUE(platform::write_file_atomic(file, "<document masterunit=606>\n<page>\n"));
  const DWORD job = Print(file, false);
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(WaitHeld(kMarkupErrorText)) << Jobs();
  EXPECT_NE(Jobs().find(std::to_string(job) + "\t"), std::string::npos) << "the job is kept";
  EXPECT_FALSE(Picture(1).has_value());
}

// The printer stops answering in the middle of the image (switched off): the
// job is given up on the time-out, kept and tried again, and prints once the
// printer is back.
TEST_F(ChainFaults, APrinterSwitchedOffDuringTheJobPrintsItWhenItIsBack) {
  Start(line_, "fault timeout EV18 always\n", 2000);
  if (HasFatalFailure()) return;
  const platform::LabelBitmap image = TestLabel(200, 60);
  const DWORD job = Print(WriteImage(image));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(spooler_test::wait_until([&] { return Record().find("EV18 write -> no answer") != std::string::npos; },
                                       60000));
  StopPrinter();
  ASSERT_TRUE(spooler_test::wait_until([&] { return Jobs().find(kNoAnswerText) != std::string::npos; }, 60000))
      << Jobs();
  EXPECT_FALSE(Picture(1).has_value());
  EXPECT_FALSE(PrinterPaused());

  StartPrinter();
  const std::string waited = Wait(job);
  EXPECT_TRUE(waited.ends_with("sent to printer\n")) << waited;
  const auto picture = Picture(1);
  ASSERT_TRUE(picture.has_value()) << Record();
  EXPECT_EQ(ComparePicture(*picture, image, kPageLeft), "");
  EXPECT_GE(Statistic("countFail"), 1);
  EXPECT_EQ(Statistic("countSuccess"), 1);
}

TEST_F(ChainFaults, AJobWrittenInOneByteChunksGivesTheSameRequests) {
  Start(line_);
  if (HasFatalFailure()) return;
  const std::string png = WriteImage(TestLabel(120, 40));
  const DWORD whole = Print(png);
  ASSERT_NE(whole, 0u);
  ASSERT_EQ(Wait(whole), "sent to printer\n");
  const std::string first = Record();

  // A daemon started anew, which hands the monitor one byte at a time, and a
  // printer switched on anew with a record of its own: the port, the server's
  // device and the printer are fresh again.
  spooler_test::stop_spooler_daemon();
  StopPrinter();
  printed_ = root_.path() + "/printed-bytewise";
  StartPrinter();
  if (HasFatalFailure()) return;
  ::setenv("ORVANTA_SPOOL_CHUNK", "1", 1);
  const DWORD bytewise = Print(png);
  ASSERT_NE(bytewise, 0u);
  ASSERT_EQ(Wait(bytewise), "sent to printer\n");
  EXPECT_EQ(Record(), first);
}

// Idle connections held open to the spooler and to the communication server, more
// than either has worker threads, leave the chain serving: a job still prints.
TEST_F(ChainFaults, ThreeHundredIdleConnectionsToEachServerLeaveTheChainPrinting) {
  Start(line_);
  if (HasFatalFailure()) return;
  const std::string png = WriteImage(TestLabel(120, 40));
  const DWORD first = Print(png);  // starts the communication server too
  ASSERT_NE(first, 0u);
  ASSERT_EQ(Wait(first), "sent to printer\n");

  const std::string socket = platform::com::class_socket_path(CLSID_TavoDriverCommunication);
  std::vector<std::string> servers;
  for (const auto& entry : std::filesystem::directory_iterator(socket.substr(0, socket.rfind('/')))) {
    if (entry.path().extension() == ".sock") servers.push_back(entry.path());
  }
  ASSERT_GE(servers.size(), 2u) << "the spooler and the communication server listen";
  std::vector<int> idle;
  for (const std::string& server : servers) {
    for (int i = 0; i < 300; ++i) {
      const int fd = platform::unix_connect(server);
      ASSERT_GE(fd, 0) << server;
      idle.push_back(fd);
    }
  }
  const DWORD job = Print(png);
  EXPECT_NE(job, 0u);
  if (job != 0) {
    EXPECT_EQ(Wait(job), "sent to printer\n");
  }
  for (int fd : idle) ::close(fd);
}

// The spooler or the communication server killed in the middle of a job, on a
// slowed printer: the printer keeps its lock until it is released with its
// handle, so the lock the dead side held is released before the next reserve, and
// the job and the one after it print with nobody resuming anything.
class ChainKills : public PrintChain {
 protected:
  // The process that serves the server's class: the one that listens on its socket.
  static pid_t ServerProcess() {
    const int fd = platform::unix_connect(platform::com::class_socket_path(CLSID_TavoDriverCommunication));
    if (fd < 0) return -1;
    const auto peer = platform::peer_credentials(fd);
    ::close(fd);
    return peer ? peer->pid : -1;
  }
  void Kill(const std::string& victim) {
    const pid_t pid = victim == "spooler" ? platform::service_process_id(platform::kSpoolerServiceName)
                                          : ServerProcess();
    ASSERT_GT(pid, 0) << victim;
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(spooler_test::wait_until([&] { return ::kill(pid, 0) != 0; }, 30000)) << victim;
  }
};

TEST_P(ChainKills, KilledMidJobTheLockIsReleasedAndTheNextJobPrints) {
  Start(PrintLineOf("tcp"), "delay 50\n", 5000);
  if (HasFatalFailure()) return;
  const platform::LabelBitmap image = TestLabel(408, 300);
  const DWORD job = Print(WriteImage(image));
  ASSERT_NE(job, 0u);
  // Killed while the printer is locked and the image is being written.
  ASSERT_TRUE(spooler_test::wait_until([&] { return Record().find("EV18") != std::string::npos; }, 60000))
      << Record();
  Kill(GetParam());
  if (HasFatalFailure()) return;

  const std::string waited = Wait(job);
  EXPECT_TRUE(waited.ends_with("sent to printer\n")) << waited << Record();
  const platform::LabelBitmap small = TestLabel(120, 40);
  const DWORD next = Print(WriteImage(small, "small.png"));
  ASSERT_NE(next, 0u);
  const std::string waitedNext = Wait(next);
  EXPECT_TRUE(waitedNext.ends_with("sent to printer\n")) << waitedNext << Record();
  EXPECT_FALSE(PrinterPaused());

  const std::string record = Record();
  EXPECT_EQ(record.find("locked already"), std::string::npos) << record;
  // The last two labels printed are the next job's two copies.
  int last = 0;
  while (Picture(last + 1).has_value()) ++last;
  ASSERT_GE(last, 4) << record;
  for (int copy : {last - 1, last}) EXPECT_EQ(ComparePicture(*Picture(copy), small, kPageLeft), "") << copy;
}

// The server killed while the monitor waits for the printer's answer to the print
// request (the printer holds its answer): a lost connection, not a refusal. The
// job is kept and tried again at a new server, the printer not paused, and prints
// once with nobody resuming anything.
TEST_F(ChainKills, ServerKilledAtThePrintRequestTheJobPrintsWithoutAResume) {
  // The first print request gets no answer; the monitor would wait a minute for it.
  Start(PrintLineOf("tcp"), "fault timeout XL06 1\n", 60000);
  if (HasFatalFailure()) return;
  const platform::LabelBitmap image = TestLabel(200, 60);
  const DWORD job = Print(WriteImage(image));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(spooler_test::wait_until([&] { return Record().find("XL06 write -> no answer") != std::string::npos; },
                                       60000))
      << Record();
  Kill("server");
  if (HasFatalFailure()) return;

  const std::string waited = Wait(job);
  EXPECT_TRUE(waited.ends_with("sent to printer\n")) << waited << Record();
  EXPECT_FALSE(PrinterPaused());
  const std::string record = Record();
  EXPECT_EQ(record.find("locked already"), std::string::npos) << record;
  for (int copy : {1, 2}) {
    const auto picture = Picture(copy);
    ASSERT_TRUE(picture.has_value()) << copy << record;
    EXPECT_EQ(ComparePicture(*picture, image, kPageLeft), "") << copy;
  }
  EXPECT_FALSE(Picture(3).has_value()) << "printed once";
}

// The spooler killed after the job's last label, while the monitor unlocks the
// printer (the printer holds its answer to the unlock): the job was reported sent
// when its labels were printed, so the spooler started again ends it and does not
// print it again.
TEST_F(ChainKills, SpoolerKilledAfterTheLastLabelDoesNotPrintTheJobAgain) {
  Start(PrintLineOf("tcp"), "fault timeout XL05 1\n", 60000);
  if (HasFatalFailure()) return;
  const platform::LabelBitmap image = TestLabel(200, 60);
  const DWORD job = Print(WriteImage(image));
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(spooler_test::wait_until(
      [&] { return Record().find("XL05 write -> no answer") != std::string::npos; }, 60000))
      << Record();
  Kill("spooler");
  if (HasFatalFailure()) return;

  const std::string waited = Wait(job);
  EXPECT_TRUE(waited.ends_with("sent to printer\n")) << waited << Record();
  EXPECT_TRUE(Picture(2).has_value()) << "both copies";
  EXPECT_FALSE(Picture(3).has_value()) << "printed once\n" << Record();
}

INSTANTIATE_TEST_SUITE_P(Victims, ChainKills, ::testing::Values("spooler", "server"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace e2e
