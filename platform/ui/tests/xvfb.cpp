#include "xvfb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace uitest {

namespace {
const char* find_xvfb() {
  for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}
bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}
}  // namespace

std::unique_ptr<Xvfb> Xvfb::start(std::string& error, const std::string& screen) {
  const char* bin = find_xvfb();
  if (!bin) return nullptr;
  // Display numbers above the usual ones; a lock file or socket means taken. A
  // race with another test program shows as Xvfb exiting, and the next number is tried.
  for (int number = 90 + getpid() % 50, tries = 0; tries < 40; ++number, ++tries) {
    std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (exists(lock) || exists(socket)) continue;
    auto x = std::unique_ptr<Xvfb>(new Xvfb);
    x->display_ = ":" + std::to_string(number);
    platform::ProcessOptions options;
    options.stdout_path = "/dev/null";
    options.stderr_path = "/dev/null";
    if (!x->process_.start(bin, {x->display_, "-screen", "0", screen, "-nolisten", "tcp"}, options)) {
      error = "cannot start Xvfb";
      return nullptr;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && x->process_.running() && !exists(socket))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polls the socket with a deadline
    if (x->process_.running() && exists(socket)) {
      setenv("DISPLAY", x->display_.c_str(), 1);
      return x;
    }
  }
  error = "no display number free for Xvfb";
  return nullptr;
}

Xvfb::~Xvfb() {
  if (process_.running()) {
    process_.terminate();
    if (process_.wait(5000) != 0) process_.terminate(true);
  }
}

}  // namespace uitest
