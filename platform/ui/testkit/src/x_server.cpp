// The window tests' X server and the leak suppressions their toolkit needs.
#include "uitest/x_server.h"
#include "uitest/x_windows.h"

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/process.h"

// The toolkit's font and bus libraries keep caches for the life of the process.
const char* uitest::toolkit_leak_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
         "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\n";
}

extern "C" const char* __lsan_default_suppressions() { return uitest::toolkit_leak_suppressions(); }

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

// The process id an X server writes into its lock file; -1 when unreadable.
int lock_owner(const std::string& lock) {
  std::ifstream in(lock);
  int pid = -1;
  return in >> pid ? pid : -1;
}

// Owns the Xvfb process; stops it when the program ends.
struct Server {
  std::unique_ptr<platform::Process> process;
  // The program's own connection: the server (started with -terminate) lives as
  // long as the program, whichever windows come and go.
  Display* connection = nullptr;
  XServer state;
  ~Server() { stop(); }
  void stop() {
    if (connection) XCloseDisplay(connection);
    connection = nullptr;
    if (process && process->running()) {
      process->terminate();
      if (process->wait(5000) != 0) process->terminate(true);
    }
    process.reset();
  }
};

void start(Server& s) {
  const char* bin = find_xvfb();
  if (!bin) {
    s.state.missing = true;
    return;
  }
  // Display numbers above the usual ones; a lock file or socket means taken. A
  // race with another test program shows as Xvfb exiting, and the next number is tried.
  for (int number = 90 + getpid() % 50, tries = 0; tries < 40; ++number, ++tries) {
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (exists(lock) || exists(socket)) continue;
    const std::string display = ":" + std::to_string(number);
    platform::ProcessOptions options;
    options.stdout_path = "/dev/null";
    options.stderr_path = "/dev/null";
    s.process = std::make_unique<platform::Process>();
    // -terminate: the server ends with its last client, the program's own
    // connection, so a test program that dies leaves no server behind.
    if (!s.process->start(bin, {display, "-screen", "0", "1600x1400x24", "-nolisten", "tcp", "-terminate"},
                          options)) {
      s.state.error = "cannot start Xvfb";
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && s.process->running() && !exists(socket))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polls the socket with a deadline
    // The socket may be another program's server that took the same number a moment
    // earlier (ours then exits on its lock): the lock file names the server's process.
    if (s.process->running() && exists(socket) && lock_owner(lock) == s.process->pid() &&
        (s.connection = XOpenDisplay(display.c_str()))) {
      setenv("DISPLAY", display.c_str(), 1);
      s.state.running = true;
      s.state.display = display;
      return;
    }
    s.stop();
  }
  s.state.error = "no display number free for Xvfb";
}

}  // namespace

const XServer& x_server() {
  static Server server;
  static const bool started = (start(server), true);
  (void)started;
  return server.state;
}

}  // namespace uitest
