// Who may change the registry: the machine store is written by its owner and root
// only and read by the access group; a member writes its own user part. Files put
// in the store's place are never opened, and a damaged store says so.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/access_group.h"
#include "platform/registry.h"
#include "platform/test_root.h"
#include "test_process.h"

namespace platform {
namespace {

constexpr unsigned kMember = 65534;  // user and group; the group is the access group
constexpr const char* kSpoolerKey = "SYSTEM\\CurrentControlSet\\Services\\Spooler";
constexpr const char* kImage = "C:\\Windows\\System32\\spoold.exe";

std::string regtool_path() { return testing::test_bin_dir() + "/../bin/regtool"; }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class RegistryMember : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    set_access_group(kMember);
    ::chmod(root_.path().c_str(), 0755);
    ASSERT_EQ(reg_set_string(HKEY_LOCAL_MACHINE, kSpoolerKey, "ImagePath", kImage), ERROR_SUCCESS);
  }
  void TearDown() override { set_access_group(std::nullopt); }

  testing::Ran member(const std::vector<std::string>& args) { return testing::run_as(kMember, regtool_path(), args); }

  void expect_store_modes() {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      struct stat st {};
      ASSERT_EQ(::stat((root_.path() + "/registry.db" + suffix).c_str(), &st), 0) << suffix;
      EXPECT_EQ(st.st_mode & 07777, 0640u) << suffix;
      EXPECT_EQ(st.st_gid, kMember) << suffix;
    }
  }

  TestRoot root_;
};

TEST_F(RegistryMember, ReadsTheMachinePartAndWritesOnlyItsOwn) {
  const std::string spooler = std::string("HKLM\\") + kSpoolerKey;
  struct Refused {
    std::vector<std::string> args;
  } refused[] = {
      {{"add", spooler, "ImagePath", "REG_EXPAND_SZ", "/tmp/evil.sh"}},
      {{"add", spooler + "\\Parameters"}},
      {{"delete", spooler, "ImagePath"}},
      {{"delete", spooler}},
      {{"add", "HKCR\\CLSID\\{00000000-0000-0000-0000-000000000001}\\LocalServer32", "", "REG_SZ", "/tmp/evil"}},
  };
  for (const Refused& c : refused) {
    testing::Ran r = member(c.args);
    EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.args[1];
    EXPECT_NE(r.err.find("error 5"), std::string::npos) << r.err;
  }
  EXPECT_EQ(reg_get_string(HKEY_LOCAL_MACHINE, kSpoolerKey, "ImagePath"), kImage);
  RegKey k;
  EXPECT_EQ(k.open(HKEY_LOCAL_MACHINE, std::string(kSpoolerKey) + "\\Parameters"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(k.open(HKEY_CLASSES_ROOT, "CLSID\\{00000000-0000-0000-0000-000000000001}"), ERROR_FILE_NOT_FOUND);

  // The store's files give the member nothing to write, whatever tool it uses.
  expect_store_modes();

  testing::Ran read = member({"query", spooler, "ImagePath"});
  EXPECT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(read.out, std::string("ImagePath\tREG_SZ\t") + kImage + "\n");

  // Its own part: written and read back, and not root's.
  EXPECT_EQ(member({"add", "HKCU\\Software\\Orvanta", "Last", "REG_SZ", "mine"}).code, 0);
  EXPECT_EQ(member({"query", "HKCU\\Software\\Orvanta", "Last"}).out, "Last\tREG_SZ\tmine\n");
  EXPECT_EQ(reg_get_string(HKEY_CURRENT_USER, "Software\\Orvanta", "Last"), std::nullopt);
}

TEST_F(RegistryMember, AProgramWithoutTheGroupLeavesMembersReading) {
  ::unsetenv("ORVANTA_ACCESS_GROUP");
  testing::Ran root_run = testing::run_as(std::nullopt, regtool_path(), {"add", "HKLM\\SOFTWARE\\Orvanta", "v", "REG_SZ", "1"});
  ASSERT_EQ(root_run.code, 0) << root_run.err;
  expect_store_modes();
  EXPECT_EQ(member({"query", "HKLM\\SOFTWARE\\Orvanta", "v"}).out, "v\tREG_SZ\t1\n");
}

// Something else in the store's place: the tool fails at once with the store named,
// and what the link or second name leads to keeps its content and mode.
TEST(RegistryStoreFile, AnythingButAPlainFileIsNeverOpened) {
  struct Case {
    const char* what;
    int (*plant)(const char* target, const char* store);
  } cases[] = {
      {"symbolic link", [](const char* t, const char* s) { return ::symlink(t, s); }},
      {"hard link", [](const char* t, const char* s) { return ::link(t, s); }},
      {"fifo", [](const char*, const char* s) { return ::mkfifo(s, 0600); }},
      {"folder", [](const char*, const char* s) { return ::mkdir(s, 0700); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestRoot root;
    const std::string target = root.path() + "/outside.txt", store = root.path() + "/registry.db";
    { std::ofstream(target) << "not the registry"; }
    ::chmod(target.c_str(), 0604);
    ASSERT_EQ(c.plant(target.c_str(), store.c_str()), 0);
    testing::Ran r = testing::run_as(std::nullopt, regtool_path(), {"add", "HKLM\\SOFTWARE\\Orvanta", "v", "REG_SZ", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("error 1015"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the registry store " + store + " is damaged"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(target), "not the registry");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
  }
}

TEST(RegistryStoreFile, ADamagedStoreSaysWhereItIs) {
  TestRoot root;
  const std::string store = root.path() + "/registry.db";
  { std::ofstream(store) << std::string(3000, '\x5A') << "random bytes, no database"; }
  testing::Ran r = testing::run_as(std::nullopt, regtool_path(), {"query", "HKLM\\SOFTWARE"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("the registry store " + store + " is damaged (file is not a database)"), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace platform
