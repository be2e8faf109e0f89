// The setupsim program as its own process: the direct device reads the password
// record a device set with the program's cipher holds, script lines from its file
// and its input take effect, and it reports its exchanges when stopped.
#include <gtest/gtest.h>

#include "kelv/crypt/crypt.h"
#include "pelk_test_support.h"
#include "pelkdriver/device.h"
#include "platform/files.h"
#include "platform/process.h"

using namespace nsKelvPelkDriver;
using nsKelvUtilities::CKelvIndexPointerMap;
using nsKelvUtilities::CTavoNet;
using nsKelvUtilities::TavoNetTelegramData;

namespace {

// Runs setupsim as a child process and talks to it through CDevice, then checks what it printed.
// The order matters: the script must exist before the start, the device may be opened only after
// the ready line, and the final report can be read only once the process has ended. The three
// exchanges it reports are the firmware query, the operating system query and the password
// request. A second test starts the program with unusable arguments and expects each run to end
// with an error code.
TEST(SetupsimProgram, ServesTheDirectDeviceUntilStopped) {
  platform::TestRoot root;
  pelktest::CapturedLog log;
  const std::string out = root.path() + "/setupsim.out";
  const std::string script = root.path() + "/target.txt";
  ASSERT_TRUE(platform::write_file_atomic(script, "firmware 12.99\nos VRTX\n"));
  platform::ProcessOptions options;
  options.stdout_path = out;
  options.stderr_path = out + ".err";
  platform::Process program;
  ASSERT_TRUE(program.start(platform::executable_dir() + "/../bin/setupsim",
                            {"--com", "6", "--script", script, "--password", "Geheim7"}, options));
  std::string text;
  // The output file may be missing or empty at first, so it is read again until a line end shows
  // that the ready line is complete.
  ASSERT_TRUE(testkit::WaitUntil([&] {
    platform::read_whole_file(out, &text);
    return text.find('\n') != std::string::npos;
  }));
  EXPECT_EQ(text, "ready COM6\n");

  CDevice device;
  ASSERT_EQ(device.Open(u"Labeller", 6, nullptr), 0);
  EXPECT_EQ(device.GetTavoVersionFromDevice(), 0);
  EXPECT_EQ(device.GetTavoVersion(), 1299);
  EXPECT_EQ(device.GetOSVersionFromDevice(), 0);
  EXPECT_EQ(device.GetOSVersion(), u"VRTX");

  // Below firmware 1300 the record is WT70.
  CKelvIndexPointerMap records(1);
  ASSERT_EQ(device.SendAndReceive(u"9051000096DD000A910C005297700000" u"4002", &records), 0);
  std::u16string record;
  CTavoNet codec;
  // The map hands out untyped pointers to telegram data that the test must delete through the
  // codec. The value is copied into record before its element is deleted.
  for (int i = 0; i < records.Size(); ++i) {
    std::int32_t index = 0;
    void* pointer = nullptr;
    records.Get(i, index, pointer);
    auto* data = static_cast<TavoNetTelegramData*>(pointer);
    if (data->command == u"WT70") record = data->value;
    codec.DeleteTavoNetTelegramData(&data);
  }
  // The entries still point to the data deleted in the loop, so they are dropped before the map
  // can be used again.
  records.Clear();
  nsKelvUtilities::CCrypt crypt;
  std::u16string password;
  std::int32_t random = 0;
  ASSERT_EQ(crypt.DecryptText(record, password, &random), 0);
  EXPECT_EQ(password, u"Geheim7");
  EXPECT_EQ(device.Close(), 0);

  ASSERT_TRUE(program.terminate());
  // Waiting for the end ensures that the closing report is written before the file is read again.
  ASSERT_EQ(program.wait(10000), WAIT_OBJECT_0);
  platform::read_whole_file(out, &text);
  EXPECT_EQ(text, "ready COM6\nexchanges 3 reboots 0\n");
}

TEST(SetupsimProgram, RefusesBadArgumentsAndScripts) {
  platform::TestRoot root;
  const std::string script = root.path() + "/bad.txt";
  ASSERT_TRUE(platform::write_file_atomic(script, "fault melt\n"));
  // In order: no arguments, port numbers just outside 1 to 255, an option without its value, a
  // script with an unknown fault, a script that does not exist, and an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--com", "0"}, {"--com", "256"}, {"--com"}, {"--com", "7", "--script", script},
      {"--com", "7", "--script", root.path() + "/missing.txt"}, {"--port", "7"},
  };
  for (const auto& args : cases) {
    platform::ProcessOptions quiet;
    quiet.stdout_path = root.path() + "/out";
    quiet.stderr_path = root.path() + "/err";
    platform::Process p;
    ASSERT_TRUE(p.start(platform::executable_dir() + "/../bin/setupsim", args, quiet));
    // A refused command line ends the program by itself. One accepted by mistake would keep
    // serving, and this wait would fail after ten seconds.
    ASSERT_EQ(p.wait(10000), WAIT_OBJECT_0);
    EXPECT_NE(p.exit_code(), 0u) << (args.empty() ? "(none)" : args[0] + " " + (args.size() > 1 ? args[1] : ""));
  }
}

}  // namespace
