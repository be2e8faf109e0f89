// The access group and the access of the machine root's state files.
#include "platform/access_group.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace platform {
namespace {

// Settles which group may read the state files and puts mode and group on an open file. A choice
// made through set_access_group outranks the environment, and g_mutex guards both variables that
// hold it.
std::mutex g_mutex;
// Kept apart from g_group so that an explicit "no group" (nullopt) still stops the environment
// from being asked.
bool g_group_set = false;
std::optional<gid_t> g_group;

std::optional<gid_t> group_from_env() {
  const char* env = std::getenv("ORVANTA_ACCESS_GROUP");
  if (!env || !*env) return std::nullopt;
  char* end = nullptr;
  unsigned long n = std::strtoul(env, &end, 10);
  // The whole text must parse as a number: "1002" is gid 1002, while "12ab" stops at "a" and is
  // looked up as a group name.
  if (end && *end == '\0') return static_cast<gid_t>(n);
  if (struct group* g = ::getgrnam(env)) return g->gr_gid;
  return std::nullopt;
}

}  // namespace

void set_access_group(std::optional<gid_t> group) {
  std::lock_guard lock(g_mutex);
  g_group_set = true;
  g_group = group;
}

std::optional<gid_t> access_group() {
  std::lock_guard lock(g_mutex);
  if (g_group_set) return g_group;
  return group_from_env();
}

FileAccess state_file_access() {
  FileAccess access;
  if (auto group = access_group()) {
    access.mode = 0640;
    access.group = *group;
  }
  return access;
}

bool apply_file_access(int fd, const FileAccess& access) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Counts as success.
  if (st.st_uid != ::geteuid()) return true;  // another's file keeps what its owner gave it
  if (access.group && st.st_gid != *access.group) (void)!::fchown(fd, static_cast<uid_t>(-1), *access.group);
  return (st.st_mode & 07777) == access.mode || ::fchmod(fd, static_cast<mode_t>(access.mode)) == 0;
}

}  // namespace platform
