// The manager's side of the service host: the database in the registry, starting a
// service as a detached process, sending controls and reading the status.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/detached_process.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/unix_socket.h"
#include "service_state.h"

namespace platform {

using namespace service_detail;

namespace {

// Keeps the service database in the registry and runs, controls and watches the services in it. A
// start first brings up the dependencies, then spawns the program under a per-service lock and
// waits until the program's dispatcher has written a status with its own pid. Controls travel over
// a Unix socket to that dispatcher, which answers with a result and a status. The stored status is
// shared between both sides and is believed only after current_status has checked the process
// behind it.
constexpr DWORD kStartWaitMs = 30000;
constexpr DWORD kControlWaitMs = 30000;

// Pastes the name in unchecked; the callers run valid_name first.
std::string key_of(std::string_view name) { return std::string(kServicesKey) + "\\" + std::string(name); }

bool valid_name(std::string_view name) { return !name.empty() && name.size() <= 256 && is_single_component(name); }

bool service_exists(std::string_view name) {
  if (!valid_name(name)) return false;
  RegKey k;
  return k.open(HKEY_LOCAL_MACHINE, key_of(name), KEY_READ) == ERROR_SUCCESS;
}

std::vector<std::string> read_multi_sz(HKEY key, std::string_view value) {
  std::vector<std::string> out;
  DWORD type = 0, size = 0;
  if (reg_query_value(key, value, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_MULTI_SZ) return out;
  std::string buf(size, '\0');
  if (reg_query_value(key, value, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS) return out;
  // The second query sets the real length, which may be less than the first one announced.
  buf.resize(size);
  std::size_t i = 0;
  while (i < buf.size()) {
    std::size_t end = buf.find('\0', i);
    if (end == std::string::npos) end = buf.size();
    // An empty string closes the list: in "A\0B\0\0" the loop takes A at 0 and B at 2, then stops
    // at 4. Data without the final terminators is read to its end.
    if (end == i) break;
    out.push_back(buf.substr(i, end - i));
    i = end + 1;
  }
  return out;
}

// The program a service's image runs (a native path), "" when it names none.
std::string service_program(const std::string& image_path) {
  // The first word is the program, so a path with blanks needs quotes in the image path.
  std::vector<std::string> words = split_command_line(expand_environment(image_path));
  return words.empty() ? std::string() : to_native_path(words[0]);
}

// The current status with the process checked: a service whose process is gone,
// or whose status names a process that is not the service's program, counts as
// stopped.
SERVICE_STATUS current_status(std::string_view name, pid_t* pid_out = nullptr) {
  SERVICE_STATUS st;
  // Preset before the early return: the caller sees a pid only when the status is not stopped and
  // its process passed both checks.
  if (pid_out) *pid_out = -1;
  auto stored = read_status(name);
  if (!stored) return st;
  st = stored->status;
  if (st.dwCurrentState != SERVICE_STOPPED) {
    std::string program;
    if (auto config = query_service_config(name)) program = service_program(config->image_path);
    // Being alive is not enough, since the system may have given the pid of a crashed service to
    // an unrelated program.
    if (!process_alive(stored->pid) || !status_process_is_service(*stored, program)) {
      st.dwCurrentState = SERVICE_STOPPED;
      st.dwControlsAccepted = 0;
      st.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
      st.dwCheckPoint = 0;
      st.dwWaitHint = 0;
    } else if (pid_out) {
      *pid_out = stored->pid;
    }
  }
  return st;
}

// Reads exactly n bytes or fails. The time-out covers each wait for more bytes, not the whole
// read, and a peer that closes early counts as a failure.
bool read_exact(int fd, void* buf, std::size_t n, int timeout_ms) {
  auto* p = static_cast<char*>(buf);
  while (n > 0) {
    pollfd pfd{fd, POLLIN, 0};
    int rc = ::poll(&pfd, 1, timeout_ms);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    ssize_t k = ::recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// Why no configuration of service `name` was found: the registry's own failure (a
// damaged store answers ERROR_REGISTRY_CORRUPT, which is no missing service), or
// ERROR_SERVICE_DOES_NOT_EXIST.
DWORD missing_service_error(std::string_view name) {
  RegKey k;
  // Opens the parent key, not the service's own. If even that is absent, no service is installed,
  // so it counts as a missing service too; an invalid name takes the same way out.
  LONG rc = valid_name(name) ? k.open(HKEY_LOCAL_MACHINE, kServicesKey, KEY_READ) : LONG(ERROR_FILE_NOT_FOUND);
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? DWORD(ERROR_SERVICE_DOES_NOT_EXIST) : DWORD(rc);
}

// The configuration of an installed service, or a bare one for a service that was
// deleted while its process still runs (it stays reachable until it stops, as a
// service marked for deletion on Windows).
std::optional<ServiceConfig> config_or_running(std::string_view name) {
  if (auto c = query_service_config(name)) return c;
  if (!valid_name(name)) return std::nullopt;
  pid_t pid = -1;
  current_status(name, &pid);
  if (pid <= 0) return std::nullopt;
  ServiceConfig c;
  c.name = std::string(name);
  return c;
}

}  // namespace

// Creates the key and fills it value by value, each step running only if those before it
// succeeded. An existing service is refused, never overwritten.
DWORD install_service(const ServiceConfig& c) {
  if (!valid_name(c.name)) return ERROR_INVALID_NAME;
  if (service_exists(c.name)) return ERROR_SERVICE_EXISTS;
  pid_t running = -1;
  current_status(c.name, &running);
  if (running > 0) return ERROR_SERVICE_MARKED_FOR_DELETE;  // deleted, still stopping
  RegKey k;
  LONG rc = k.create(HKEY_LOCAL_MACHINE, key_of(c.name), KEY_ALL_ACCESS);
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  std::string image = c.image_path;
  // The terminator belongs to the stored data, so it is added before the size is taken.
  image.push_back('\0');
  rc = reg_set_value(k.get(), "ImagePath", REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image.data()),
                     static_cast<DWORD>(image.size()));
  if (rc == ERROR_SUCCESS) rc = k.set_string("DisplayName", c.display_name.empty() ? c.name : c.display_name);
  if (rc == ERROR_SUCCESS) rc = k.set_dword("Type", c.type);
  if (rc == ERROR_SUCCESS) rc = k.set_dword("Start", c.start_type);
  if (rc == ERROR_SUCCESS) rc = k.set_dword("ErrorControl", c.error_control);
  if (rc == ERROR_SUCCESS) rc = k.set_string("ObjectName", c.account.empty() ? "LocalSystem" : c.account);
  if (rc == ERROR_SUCCESS && !c.dependencies.empty()) {
    std::string list;
    for (auto& d : c.dependencies) {
      list += d;
      list.push_back('\0');
    }
    // A second terminator ends the list: A and B are stored as the five bytes "A\0B\0\0".
    list.push_back('\0');
    rc = reg_set_value(k.get(), "DependOnService", REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list.data()),
                       static_cast<DWORD>(list.size()));
  }
  if (rc != ERROR_SUCCESS) {
    // service_exists looks at the key alone, so a half-filled key would block the next install; it
    // is closed and removed again.
    k.close();
    reg_delete_tree(HKEY_LOCAL_MACHINE, key_of(c.name));
  }
  return static_cast<DWORD>(rc);
}

// Removes the registry entry and leaves a running process alone. Until that process ends,
// config_or_running still finds the service and install_service refuses the name.
DWORD delete_service(std::string_view name) {
  if (!service_exists(name)) return missing_service_error(name);
  return static_cast<DWORD>(reg_delete_tree(HKEY_LOCAL_MACHINE, key_of(name)));
}

std::optional<ServiceConfig> query_service_config(std::string_view name) {
  if (!valid_name(name)) return std::nullopt;
  RegKey k;
  // Only a key that cannot be opened fails the query; the results of the single value reads are
  // not checked.
  if (k.open(HKEY_LOCAL_MACHINE, key_of(name), KEY_READ) != ERROR_SUCCESS) return std::nullopt;
  ServiceConfig c;
  c.name = std::string(name);
  k.get_string("DisplayName", &c.display_name);
  k.get_string("ImagePath", &c.image_path);
  k.get_dword("Type", &c.type);
  k.get_dword("Start", &c.start_type);
  k.get_dword("ErrorControl", &c.error_control);
  k.get_string("ObjectName", &c.account);
  c.dependencies = read_multi_sz(k.get(), "DependOnService");
  return c;
}

std::vector<std::string> list_services() {
  std::vector<std::string> out;
  RegKey k;
  if (k.open(HKEY_LOCAL_MACHINE, kServicesKey, KEY_READ) != ERROR_SUCCESS) return out;
  std::string name;
  // The index runs until the enumeration reports anything but success, which covers the end of the
  // list as well as an error.
  for (DWORD i = 0; reg_enum_key(k.get(), i, &name) == ERROR_SUCCESS; ++i) {
    // Only keys with an image are services (Windows keeps other keys there too).
    if (reg_get_string(k.get(), name, "ImagePath")) out.push_back(name);
  }
  return out;
}

int service_process_id(std::string_view name) {
  pid_t pid = -1;
  current_status(name, &pid);
  return pid;
}

DWORD query_service_status(std::string_view name, SERVICE_STATUS* status) {
  if (!status) return ERROR_INVALID_PARAMETER;
  auto config = config_or_running(name);
  if (!config) return missing_service_error(name);
  *status = current_status(name);
  // The type comes from the configuration, whatever the service itself reported.
  status->dwServiceType = config->type;
  return ERROR_SUCCESS;
}

namespace {

// Starts one service whose dependencies run already.
DWORD start_service_alone(const ServiceConfig& config, const std::vector<std::string>& args) {
  const std::string& name = config.name;
  // start_service checks this for the requested service already; here it catches a disabled
  // dependency.
  if (config.start_type == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
  FileLock lock;
  // Held until this function returns, the wait included. The status check below runs under it, so
  // two starts at once cannot both find the service stopped and spawn it twice.
  if (!lock.acquire(start_lock_path(name))) return ERROR_ACCESS_DENIED;
  if (current_status(name).dwCurrentState != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;

  std::vector<std::string> words = split_command_line(expand_environment(config.image_path));
  if (words.empty()) return ERROR_FILE_NOT_FOUND;
  std::string program = service_program(config.image_path);
  std::vector<std::string> argv(words.begin() + 1, words.end());
  std::string joined;
  for (const auto& a : args) {
    // The dispatcher cuts this variable at line breaks again: a and b travel as "a\nb" and reach
    // the service after its name.
    if (!joined.empty()) joined += '\n';
    joined += a;
  }
  // The status before the program runs: start pending, no process yet.
  StoredStatus pending;
  // Overwrites the pid of an earlier run, so the wait below can only be satisfied by a status the
  // new process wrote.
  pending.pid = -1;
  pending.status.dwServiceType = config.type;
  pending.status.dwCurrentState = SERVICE_STOPPED;
  write_status(name, pending);
  pid_t pid = spawn_detached(program, argv,
                             {{kServiceNameVariable, config.name}, {kServiceArgsVariable, joined}});
  if (pid < 0) return last_error();
  // The start counts once the program has reached its dispatcher.
  std::uint64_t until = tick_ms() + kStartWaitMs;
  for (;;) {
    auto s = read_status(name);
    // Checked before process_alive, so a service that reported in and ended quickly still counts
    // as started. The dispatcher listens on its socket before it writes this status, so controls
    // can connect from here on.
    if (s && s->pid == pid) return ERROR_SUCCESS;
    if (!process_alive(pid)) return ERROR_PROCESS_ABORTED;
    if (tick_ms() >= until) return ERROR_SERVICE_REQUEST_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Starts the dependencies of a service; `chain` holds the services whose start led
// here, so dependencies that go round in a circle end with an error instead of
// recursing for ever.
DWORD start_dependencies(const ServiceConfig& config, std::vector<std::string>& chain) {
  // With A needing B and B needing A, the chain holds A and B when A comes up again, and the start
  // ends here.
  for (const std::string& name : chain) {
    if (equals_nocase(name, config.name)) return ERROR_CIRCULAR_DEPENDENCY;
  }
  chain.push_back(config.name);
  for (const std::string& dep : config.dependencies) {
    auto dep_config = query_service_config(dep);
    if (!dep_config) continue;  // a Windows service without a stand-in
    // Goes depth first: what the dependency needs is running before the dependency itself is
    // started.
    DWORD rc = start_dependencies(*dep_config, chain);
    if (rc == ERROR_SUCCESS) rc = start_service_alone(*dep_config, {});
    // Passed up unchanged through every level, while other failures turn into
    // ERROR_SERVICE_DEPENDENCY_FAIL. A dependency that runs already is fine.
    if (rc == ERROR_CIRCULAR_DEPENDENCY) return rc;
    if (rc != ERROR_SUCCESS && rc != ERROR_SERVICE_ALREADY_RUNNING) return ERROR_SERVICE_DEPENDENCY_FAIL;
  }
  // Leaves only the current path in the chain, so a service that two dependencies share is not
  // mistaken for a circle.
  chain.pop_back();
  return ERROR_SUCCESS;
}

}  // namespace

DWORD start_service(std::string_view name, const std::vector<std::string>& args) {
  auto config = query_service_config(name);
  if (!config) return missing_service_error(name);
  // Tested before the dependencies, so none is started for a service that cannot run.
  if (config->start_type == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
  std::vector<std::string> chain;
  if (DWORD rc = start_dependencies(*config, chain); rc != ERROR_SUCCESS) return rc;
  return start_service_alone(*config, args);
}

// Sends one control code to the dispatcher and waits for its answer, which comes after the
// service's handler has returned. A non-null `status` is filled for a stopped service and for each
// answer received, even when the result is an error.
DWORD control_service(std::string_view name, DWORD control, SERVICE_STATUS* status) {
  auto config = config_or_running(name);
  if (!config) return missing_service_error(name);
  if (control < SERVICE_CONTROL_STOP || control > 255) return ERROR_INVALID_SERVICE_CONTROL;
  SERVICE_STATUS st = current_status(name);
  if (st.dwCurrentState == SERVICE_STOPPED) {
    if (status) *status = st;
    return ERROR_SERVICE_NOT_ACTIVE;
  }
  int fd = unix_connect(control_path(name));
  // The process may have ended since the status was read; that too means not active.
  if (fd < 0) return ERROR_SERVICE_NOT_ACTIVE;
  std::uint32_t code = control;
  ControlAnswer answer{};
  bool ok = ::send(fd, &code, sizeof code, MSG_NOSIGNAL) == sizeof code &&
            read_exact(fd, &answer, sizeof answer, static_cast<int>(kControlWaitMs));
  ::close(fd);
  // Covers a failed send and a connection closed without an answer as well as real silence.
  if (!ok) return ERROR_SERVICE_REQUEST_TIMEOUT;
  answer.status.dwServiceType = config->type;
  if (status) *status = answer.status;
  return answer.result;
}

// Tries each automatic service even after a failure and returns the first error met.
DWORD start_automatic_services() {
  DWORD first = ERROR_SUCCESS;
  for (const std::string& name : list_services()) {
    auto c = query_service_config(name);
    // The entry may have been deleted since the list was read.
    if (!c || c->start_type != SERVICE_AUTO_START) continue;
    SERVICE_STATUS st;
    // An earlier service in the list may have started this one as its dependency.
    if (query_service_status(name, &st) == ERROR_SUCCESS && st.dwCurrentState != SERVICE_STOPPED) continue;
    DWORD rc = start_service(name);
    if (rc != ERROR_SUCCESS && rc != ERROR_SERVICE_ALREADY_RUNNING && first == ERROR_SUCCESS) first = rc;
  }
  return first;
}

}  // namespace platform
