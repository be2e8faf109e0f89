// The machine root's state files (the registry store and a service's status) are
// written by their owner and read by the access group where one is set: nobody
// else may read them.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/test_root.h"
#include "testkit/wait.h"

using namespace platform;

namespace {

bool wait_for_state(const std::string& name, DWORD state) {
  SERVICE_STATUS s;
  return testkit::WaitUntil(
      [&] { return query_service_status(name, &s) == ERROR_SUCCESS && s.dwCurrentState == state; }, 30000);
}

// A group of this process other than its own, so that giving it is seen; else its own.
gid_t some_group() {
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[static_cast<std::size_t>(i)] != ::getegid()) return groups[static_cast<std::size_t>(i)];
  return ::getegid();
}

TEST(StateFiles, OnlyTheOwnerAndTheAccessGroupMayReadThem) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  struct Case {
    bool group;      // an access group is set
    bool old_store;  // a store left world-readable by an earlier version
  } cases[] = {{false, true}, {true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group ? "access group" : "no access group");
    TestRoot root;
    const gid_t group = some_group();
    if (c.group) {
      ::setenv("ORVANTA_ACCESS_GROUP", std::to_string(group).c_str(), 1);  // the service inherits it
    } else {
      ::unsetenv("ORVANTA_ACCESS_GROUP");
    }
    if (c.old_store) {
      std::ofstream(root.path() + "/registry.db").flush();
      ::chmod((root.path() + "/registry.db").c_str(), 0644);
    }
    ServiceConfig config;
    config.name = "Keeper";
    config.display_name = "Keeper";
    config.image_path = "\"" + executable_dir() + "/service_test_program\"";
    config.start_type = SERVICE_DEMAND_START;
    ASSERT_EQ(ERROR_SUCCESS, install_service(config));
    ASSERT_EQ(ERROR_SUCCESS, start_service("Keeper"));
    ASSERT_TRUE(wait_for_state("Keeper", SERVICE_RUNNING));
    // Only the owner writes them. Without a group the old store loses the others'
    // reading and keeps its group's (a program started without the group must not
    // lock the members out); a fresh status file is the owner's alone.
    for (const std::string name : {"registry.db", "registry.db-wal", "registry.db-shm", ".platform/services/keeper.status"}) {
      const unsigned mode = c.group || name.starts_with("registry") ? 0640 : 0600;
      struct stat st {};
      ASSERT_EQ(::stat((root.path() + "/" + name).c_str(), &st), 0) << name;
      EXPECT_EQ(st.st_mode & 07777, mode) << name;
      if (c.group) {
        EXPECT_EQ(st.st_gid, group) << name;
      }
    }
    SERVICE_STATUS st;
    EXPECT_EQ(ERROR_SUCCESS, control_service("Keeper", SERVICE_CONTROL_STOP, &st));
    EXPECT_TRUE(wait_for_state("Keeper", SERVICE_STOPPED));
    const int pid = service_process_id("Keeper");
    if (pid > 0) ::kill(pid, SIGKILL);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }
  ::unsetenv("ORVANTA_ACCESS_GROUP");
}

}  // namespace
