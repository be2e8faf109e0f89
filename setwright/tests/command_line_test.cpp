// The program as its callers start it: each command line with what the scripted
// user does, the exit code, what was shown and what changed in the device files;
// the per-port lock between two instances.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/setwright_app.h"
#include "platform/files.h"

#include "platform/ui/window_titles.h"
#include "testkit/wait.h"
#include "tests/setwright_fixture.h"
#include "tests/tool_process.h"

using setwright_test::ToolRun;

namespace {

class CommandLineTest : public SetwrightTest {};

const std::string kDevice = "[P]\nid=1\ntyp=1\nnummer=3\n[DRIVER]\nx=1\n";
const std::string kLink = "[COM3]\nBaudrate=9600\n";

TEST_F(CommandLineTest, Table) {
  struct Row {
    std::vector<std::string> args;
    std::string script;
    DWORD exit;
    std::string shown;   // the log's lines, without the control states' details
    std::string device;  // CorvelDrvDev.ini afterwards
  } rows[] = {
      {{}, "", 1, "", kDevice},
      {{"-ConfigPort", ""}, "", 1, "", kDevice},
      {{"-configport", "P"}, "", 1, "", kDevice},
      {{"-ConfigPort", "DRIVER"}, "", 1, "", kDevice},
      {{"/ConfigPort", "P"}, "dialog 102\nlog 4\nend 2\n", 0, "dialog 102 T150 P\ncontrol 4 visible=0 ", kDevice},
      {{"-AddPort"}, "dialog 130\nend 2\n", 0, "dialog 130 T162\n", kDevice},
      {{"-AddPort"},
       "dialog 130\ntext 1015 X\nclick 1\ndialog 102\nlog 4\nclick 4\ndialog 130\nlog 1015\nend 2\n",
       0,
       "dialog 130 T162\ndialog 102 T150 X\ncontrol 4 visible=1 ",
       kDevice},
      {{"-AddPort"}, "dialog 130\ntext 1015 X\nclick 1\ndialog 102\nclick 1\n", 1,
       "dialog 130 T162\ndialog 102 T150 X\n",
       kDevice + "[X]\nid=1\ntyp=1\nnummer=1\nkarte=1\nipAddr=0.0.0.0\nempfPort=10045\naedvsave=0\nbereich=2\n"
                 "tavotyp=19\nusbMode=1\nversion=76000\n"},
      {{"-DeletePort", "P"}, "", 1, "", "[DRIVER]\nx=1\n"},
      {{"-DeletePort", "Q"}, "", 1, "", kDevice},
      {{"-AddPort", "-DeletePort", "P"}, "", 1, "", "[DRIVER]\nx=1\n"},
  };
  int n = 0;
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& a : row.args) line += " [" + a + "]";
    SCOPED_TRACE(line);
    WriteRaw(kDeviceFile, kDevice);
    WriteRaw(kLinkFile, kLink);
    ToolRun run("run" + std::to_string(n++), row.script);
    ASSERT_TRUE(run.Start(row.args));
    EXPECT_EQ(run.Finish(), row.exit);
    const std::string log = run.Log();
    EXPECT_EQ(log.substr(0, row.shown.size()), row.shown) << log;
    EXPECT_EQ(log.find("failure"), std::string::npos) << log;
    EXPECT_EQ(ReadRaw(kDeviceFile), Crlf(row.device));
    EXPECT_EQ(ReadRaw(kLinkFile), Crlf(row.device.find("[X]") != std::string::npos
                                           ? kLink + "[COM1]\nBaudrate=19200\n" + std::string(
                                                 "Parit\xE4t=0\nDatenbits=8\nStopbits=0\nKonverter=1\nDialog=1\n"
                                                 "Lrc=1\nTrennzeichen=29\nAufforderungszeichen=5\n"
                                                 "Blockanfangszeichen=1\nBlockendezeichen=3\nPositiveQuittung=6\n"
                                                 "NegativeQuittung=21\n")
                                           : kLink));
  }
}

TEST_F(CommandLineTest, SecondInstanceForOnePortRaisesTheFirstOthersRunBesideIt) {
  WriteRaw(kDeviceFile, "[P]\ntyp=1\n[R]\ntyp=1\n");
  ToolRun first("first", "dialog 102\nwait-raise 60000\nend 2\n");
  ASSERT_TRUE(first.Start({"-ConfigPort", "P"}));
  ASSERT_TRUE(testkit::WaitUntil([] { return platform::ui::find_window("T150 P").has_value(); }));

  // Another port's instance runs its dialog while the first is up.
  ToolRun other("other", "dialog 102\nend 2\n");
  ASSERT_TRUE(other.Start({"-ConfigPort", "R"}));
  EXPECT_EQ(other.Finish(), 0u);
  EXPECT_EQ(other.Log().substr(0, 18), "dialog 102 T150 R\n");
  EXPECT_TRUE(first.Running());

  // A second instance for P ends at once, shows nothing, and raises the first.
  ToolRun second("second", "");
  ASSERT_TRUE(second.Start({"-ConfigPort", "P"}));
  EXPECT_EQ(second.Finish(), 1u);
  EXPECT_EQ(second.Log(), "");

  EXPECT_EQ(first.Finish(), 0u);
  EXPECT_EQ(first.Log(), "dialog 102 T150 P\nraised\n");
  EXPECT_FALSE(platform::ui::find_window("T150 P"));
}

}  // namespace

namespace {

// The lock's name holds the port name as given: separators and ".." name a lock
// like any other text and never a path outside the lock folder.
TEST_F(CommandLineTest, PortNameWithPathCharactersIsOnlyALockName) {
  const std::string port = "../../outside/ P";
  ToolRun first("first", "dialog 102\nwait-raise 60000\nend 2\n");
  ASSERT_TRUE(first.Start({"-ConfigPort", port}));
  ASSERT_TRUE(testkit::WaitUntil([&] { return platform::ui::find_window("T150 " + port).has_value(); }));
  ToolRun second("second", "");
  ASSERT_TRUE(second.Start({"-ConfigPort", port}));
  EXPECT_EQ(second.Finish(), 1u);
  EXPECT_EQ(first.Finish(), 0u);
  EXPECT_EQ(first.Log(), "dialog 102 T150 " + port + "\nraised\n");
  const std::filesystem::path root(platform::machine_root());
  for (const auto& p : {root / "outside", root.parent_path() / "outside", root / ".platform" / "outside"})
    EXPECT_FALSE(std::filesystem::exists(p)) << p;
}

}  // namespace

namespace {

TEST_F(CommandLineTest, DeletionThatCannotWriteTheDeviceFileSaysSoAndKeepsIt) {
  // The device file is a link to the real one: it reads, but is never replaced
  // through the link, so the removal cannot be written.
  const std::string path = mgr_.GetConfigFilePath(kDeviceFile);
  const std::string native = platform::to_native_path(path);
  const std::string real = native + ".real";
  { std::ofstream(real, std::ios::binary) << kDevice; }
  ASSERT_TRUE(std::filesystem::remove(native) || !std::filesystem::exists(native));
  std::filesystem::create_symlink(real, native);

  std::string unwritten;
  EXPECT_FALSE(mgr_.RemovePortSection("P", &unwritten));
  EXPECT_EQ(unwritten, path);

  ui_.answer_box(platform::IDOK);
  CSetwrightApp app(ui_);
  app.InitInstance({"-DeletePort", "P"});
  EXPECT_EQ(app.ExitInstance(), 1);
  ASSERT_EQ(ui_.boxes().size(), 1u);
  EXPECT_EQ(ui_.boxes()[0].text, "The file \"" + path + "\" could not be written.");
  EXPECT_EQ(ui_.boxes()[0].caption, "Setwright");
  std::string kept;
  platform::read_whole_file(real, &kept);
  EXPECT_EQ(kept, kDevice);
  EXPECT_TRUE(std::filesystem::is_symlink(native));
}

}  // namespace
