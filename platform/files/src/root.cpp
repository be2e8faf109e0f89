// The machine root: which folder it is, and laying it out the first time a process
// uses it, so every program finds the Windows folders it expects.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "platform/files.h"
#include "root_internal.h"

namespace platform {
namespace {

std::mutex g_mutex;
std::string g_override;
std::set<std::string> g_laid_out;

std::string default_root() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/orvanta";
  if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home) + "/.local/share/orvanta";
  return "/tmp/orvanta-" + std::to_string(getuid());
}

std::string absolute(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (!path.empty() && path[0] == '/') return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return "/" + path;
  std::string base = cwd;
  if (path.empty() || path == ".") return base;
  return (base == "/" ? "" : base) + "/" + path;
}

// The folders every root has (relative to the root).
const char* const kLayout[] = {
    "C",           "C/ProgramData", "C/Program Files", "C/Windows", "C/Windows/System32",
    "dev",         ".platform",     ".platform/locks", ".platform/mutex",
};

void lay_out(const std::string& root) {
  make_directories_native(root);
  for (const char* sub : kLayout) ::mkdir((root + "/" + sub).c_str(), 0777);
}

}  // namespace

bool make_directories_native(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::size_t pos = 1;
  while (true) {
    pos = path.find('/', pos);
    std::string part = path.substr(0, pos);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
    ++pos;
  }
  return true;
}

std::string machine_root() {
  std::string root;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    root = g_override;
  }
  if (root.empty()) {
    const char* env = std::getenv("ORVANTA_ROOT");
    root = (env && *env) ? std::string(env) : default_root();
  }
  root = absolute(root);
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_laid_out.count(root)) {
    lay_out(root);
    g_laid_out.insert(root);
  }
  return root;
}

void set_machine_root(std::string_view native_path) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_override = native_path.empty() ? std::string() : absolute(std::string(native_path));
  // A root given again later (a new temporary folder with the same name) is laid out anew.
  g_laid_out.clear();
}

std::string platform_state_dir(const char* sub) { return machine_root() + "/.platform/" + sub; }

}  // namespace platform
