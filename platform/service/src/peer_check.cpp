// Peer credentials of a Unix-domain socket and the access rule built on them.
#include "platform/peer_check.h"

#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace platform {
namespace {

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

bool peer_allowed(int fd) {
  auto pc = peer_credentials(fd);
  if (!pc) return false;
  if (pc->uid == 0 || pc->uid == ::geteuid()) return true;
  auto group = access_group();
  if (!group) return false;
  return pc->gid == *group || process_in_group(pc->pid, *group);
}

}  // namespace platform
