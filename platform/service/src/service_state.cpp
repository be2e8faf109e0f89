// The state files of started services.
#include "service_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/access_group.h"
#include "platform/files.h"
#include "platform/text.h"

namespace platform::service_detail {

std::string state_folder() {
  std::string folder = machine_root() + "/.platform/services";
  create_directories(folder);
  return folder;
}

std::string stem(std::string_view name) { return ascii_lower(name); }
std::string status_path(std::string_view name) { return state_folder() + "/" + stem(name) + ".status"; }
std::string control_path(std::string_view name) { return state_folder() + "/" + stem(name) + ".ctl"; }
std::string start_lock_path(std::string_view name) { return state_folder() + "/" + stem(name) + ".lock"; }

std::optional<StoredStatus> read_status(std::string_view name) {
  int fd = ::open(status_path(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat file {};
  std::string text;
  if (::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size < 4096) {
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) text.assign(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::istringstream in(text);
  StoredStatus s;
  s.owner = file.st_uid;
  long pid = -1;
  SERVICE_STATUS& st = s.status;
  if (!(in >> pid >> st.dwServiceType >> st.dwCurrentState >> st.dwControlsAccepted >> st.dwWin32ExitCode >>
        st.dwServiceSpecificExitCode >> st.dwCheckPoint >> st.dwWaitHint)) {
    return std::nullopt;
  }
  s.pid = static_cast<pid_t>(pid);
  return s;
}

bool write_status(std::string_view name, const StoredStatus& s) {
  const SERVICE_STATUS& st = s.status;
  std::string text = format("%ld %u %u %u %u %u %u %u\n", static_cast<long>(s.pid), st.dwServiceType,
                            st.dwCurrentState, st.dwControlsAccepted, st.dwWin32ExitCode,
                            st.dwServiceSpecificExitCode, st.dwCheckPoint, st.dwWaitHint);
  // Only the service's user writes its status; the access group reads it.
  return write_file_atomic(status_path(name), text, state_file_access());
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The first `count` arguments of process `pid`.
std::vector<std::string> arguments(pid_t pid, std::size_t count) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (args.size() < count && std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

}  // namespace

bool status_process_is_service(const StoredStatus& s, const std::string& program) {
  if (s.pid <= 0) return false;
  const std::string proc = "/proc/" + std::to_string(s.pid);
  struct stat process {};
  if (::stat(proc.c_str(), &process) != 0 || process.st_uid != s.owner) return false;
  if (program.empty()) return true;
  struct stat image {}, exe {};
  if (::stat(program.c_str(), &image) != 0) return true;  // nothing to compare with: its owner decides
  if (::stat((proc + "/exe").c_str(), &exe) == 0 && same_file(image, exe)) return true;
  // The program as it was started (its path is the first argument), or a script
  // run by its interpreter (the script's path among the first arguments); the
  // arguments are also what tells when the program itself may not be looked at.
  for (const std::string& arg : arguments(s.pid, 3)) {
    struct stat st {};
    if (arg.find('/') != std::string::npos && ::stat(arg.c_str(), &st) == 0 && same_file(st, image)) return true;
  }
  return false;
}

}  // namespace platform::service_detail
