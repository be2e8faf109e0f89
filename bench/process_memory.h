// The resident memory of the programs a bench started under its machine root:
// every process whose program is one of `programs` and whose environment names
// the root, found through /proc.
#pragma once
#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace bench {

// Resident kB by program name (the last one found when a program runs twice).
inline std::map<std::string, long> ResidentKbUnderRoot(const std::string& root, const std::set<std::string>& programs) {
  std::map<std::string, long> rss;
  DIR* proc = ::opendir("/proc");
  if (!proc) return rss;
  const std::string wantRoot = "ORVANTA_ROOT=" + root;
  while (dirent* e = ::readdir(proc)) {
    const std::string pid = e->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream cmd("/proc/" + pid + "/cmdline");
    std::string first;
    std::getline(cmd, first, '\0');
    const std::string program = std::filesystem::path(first).filename().string();
    if (!programs.count(program)) continue;
    std::ifstream env("/proc/" + pid + "/environ");
    std::string var;
    bool ours = false;
    while (std::getline(env, var, '\0')) ours = ours || var == wantRoot;
    if (!ours) continue;
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) rss[program] = std::stol(line.substr(6));
    }
  }
  ::closedir(proc);
  return rss;
}

}  // namespace bench
