// regtool: add, query and delete from the command line.
#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/test_root.h"
#include "test_process.h"

namespace platform {
namespace {

// Runs regtool as a child process and checks its exit code and output, and reads the registry
// directly to see what two of the adds stored. The test is one sequence: the queries and deletions
// rely on keys and values that earlier commands added.
struct ToolRun {
  int code;
  std::string out;
};

// Collects lines until an empty one comes back, restoring each newline, and then waits for the
// exit code.
ToolRun regtool(const std::vector<std::string>& args) {
  testing::Child child(testing::test_bin_dir() + "/../bin/regtool", args);
  std::string out, line;
  while (!(line = child.read_line(20000)).empty()) out += line + "\n";
  return {child.wait_exit(), out};
}

TEST(Regtool, AddQueryDelete) {
  TestRoot root;
  EXPECT_EQ(regtool({"add", "HKLM\\SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver", "REG_SZ", "C:\\logs \xC3\xA4"}).code, 0);
  // The UTF-8 pair C3 A4 from the command line reads back as the single byte E4.
  EXPECT_EQ(reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "LumoPrinterDriver"), "C:\\logs \xE4");
  EXPECT_EQ(regtool({"add", "HKLM\\SOFTWARE\\Orvanta\\Tracedir", "Level", "REG_DWORD", "0x10"}).code, 0);
  EXPECT_EQ(reg_get_dword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\Tracedir", "Level"), 16u);
  EXPECT_EQ(regtool({"add", "HKCU\\Software\\Sub"}).code, 0);

  ToolRun q = regtool({"query", "HKLM\\software\\orvanta\\tracedir", "lumoprinterdriver"});
  EXPECT_EQ(q.code, 0);
  // A query for one value echoes the name as typed; listing the key below shows the stored
  // spelling.
  EXPECT_EQ(q.out, "lumoprinterdriver\tREG_SZ\tC:\\logs \xC3\xA4\n");
  q = regtool({"query", "HKLM\\SOFTWARE\\Orvanta"});
  EXPECT_EQ(q.out, "HKLM\\SOFTWARE\\Orvanta\nHKLM\\SOFTWARE\\Orvanta\\Tracedir\n");
  q = regtool({"query", "HKLM\\SOFTWARE\\Orvanta\\Tracedir"});
  EXPECT_EQ(q.out,
            "HKLM\\SOFTWARE\\Orvanta\\Tracedir\n\tLumoPrinterDriver\tREG_SZ\tC:\\logs \xC3\xA4\n"
            "\tLevel\tREG_DWORD\t0x00000010\n");

  EXPECT_EQ(regtool({"delete", "HKLM\\SOFTWARE\\Orvanta\\Tracedir", "Level"}).code, 0);
  EXPECT_EQ(regtool({"delete", "HKLM\\SOFTWARE\\Orvanta\\Tracedir", "Level"}).code, 1);
  // Tracedir still exists here, so this removes a key together with its subkey.
  EXPECT_EQ(regtool({"delete", "HKLM\\SOFTWARE\\Orvanta"}).code, 0);
  EXPECT_EQ(regtool({"query", "HKLM\\SOFTWARE\\Orvanta"}).code, 1);
  // Exit code 2 marks arguments that are refused, 1 a key or value that is not there.
  EXPECT_EQ(regtool({"delete", "HKLM"}).code, 2);
  EXPECT_EQ(regtool({"add", "HKXX\\a"}).code, 2);
  EXPECT_EQ(regtool({"add", "HKLM\\a", "v", "REG_DWORD", "12x"}).code, 2);
}

}  // namespace
}  // namespace platform
