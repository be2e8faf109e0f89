// Peer credentials of a Unix-domain socket and the access rule built on them.
#include "platform/peer_check.h"

#include <grp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace platform {
namespace {

std::mutex g_mutex;
bool g_group_set = false;
std::optional<gid_t> g_group;

std::optional<gid_t> group_from_env() {
  const char* env = std::getenv("ORVANTA_ACCESS_GROUP");
  if (!env || !*env) return std::nullopt;
  char* end = nullptr;
  unsigned long n = std::strtoul(env, &end, 10);
  if (end && *end == '\0') return static_cast<gid_t>(n);
  if (struct group* g = ::getgrnam(env)) return g->gr_gid;
  return std::nullopt;
}

// The supplementary groups of a process, from /proc/<pid>/status.
bool process_in_group(pid_t pid, gid_t group) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Groups:", 0) == 0) {
      std::istringstream s(line.substr(7));
      unsigned long g;
      while (s >> g) {
        if (g == group) return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

std::optional<PeerCredentials> peer_credentials(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
  PeerCredentials pc;
  pc.pid = cred.pid;
  pc.uid = cred.uid;
  pc.gid = cred.gid;
  return pc;
}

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

bool peer_allowed(int fd) {
  auto pc = peer_credentials(fd);
  if (!pc) return false;
  if (pc->uid == 0 || pc->uid == ::geteuid()) return true;
  auto group = access_group();
  if (!group) return false;
  return pc->gid == *group || process_in_group(pc->pid, *group);
}

}  // namespace platform
