// PseudoTerminal: a pty pair mapped as a COM port, for tests and simulated devices.
#include "platform/pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "fd_io.h"
#include "platform/files.h"
#include "termios_line.h"

namespace platform {
namespace {

bool fail(DWORD code) {
  set_last_error(code);
  return false;
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[PATH_MAX];
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    set_last_error_from_errno(errno);
    if (master >= 0) ::close(master);
    return;
  }
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // The loops in fd_io.cpp need EAGAIN from an idle master; a blocking one would sit in read or
  // write, out of reach of the time limit and cancel_.
  if (slave < 0 || ::fcntl(master, F_SETFL, O_NONBLOCK) != 0 || !detail::make_raw(slave)) {
    set_last_error_from_errno(errno);
    if (slave >= 0) ::close(slave);
    ::close(master);
    return;
  }
  master_ = master;
  // Keeping the slave open stops reads on the master from failing with EIO while no port has the
  // device open.
  slave_ = slave;
  slave_path_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  if (!map_entry_.empty()) {
    std::error_code ec;
    // Another object may have mapped the same number since, so the link goes only if it still
    // leads to this pty.
    if (std::filesystem::read_symlink(map_entry_, ec) == slave_path_) std::filesystem::remove(map_entry_, ec);
  }
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

bool PseudoTerminal::map_as(unsigned number) {
  if (!valid()) return fail(ERROR_INVALID_HANDLE);
  if (number < 1 || number > 255) return fail(ERROR_INVALID_PARAMETER);
  const std::string name = "COM" + std::to_string(number);
  const std::string entry = device_path(name);
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(entry).parent_path(), ec);
  // create_symlink fails on an existing entry, so an old link has to go first.
  std::filesystem::remove(entry, ec);
  std::filesystem::create_symlink(slave_path_, entry, ec);
  if (ec) return fail(set_last_error_from_errno(ec.value()));
  // The old name goes only after the new link exists. Mapping the same number again skips this, or
  // it would delete the link just made.
  if (!map_entry_.empty() && map_entry_ != entry) std::filesystem::remove(map_entry_, ec);
  map_entry_ = entry;
  com_name_ = name;
  return true;
}

bool PseudoTerminal::write(const void* data, DWORD size) {
  if (!valid()) return fail(ERROR_INVALID_HANDLE);
  DWORD done = 0;
  // With no time limit, a full pty blocks this until the other side reads or cancel_ is set.
  const DWORD e = detail::write_loop(
      master_, static_cast<const BYTE*>(data), size, &done, INFINITE,
      [this](short events, DWORD ms) { return wait_fd(master_, events, ms, &cancel_); },
      [] { return ERROR_SUCCESS; });
  return e == ERROR_SUCCESS || fail(e);
}

bool PseudoTerminal::read_for(void* buffer, DWORD size, DWORD* read, DWORD timeout_ms) {
  DWORD dummy;
  if (!read) read = &dummy;
  *read = 0;
  if (!valid()) return fail(ERROR_INVALID_HANDLE);
  // read_loop sees cancel_ only when it waits, so queued bytes would otherwise still be delivered
  // after a cancel.
  if (cancel_.is_set()) return fail(ERROR_OPERATION_ABORTED);
  const DWORD e = detail::read_loop(
      master_, static_cast<BYTE*>(buffer), size, read, timeout_ms, 0, false,
      [this](short events, DWORD ms) { return wait_fd(master_, events, ms, &cancel_); },
      [] { return ERROR_SUCCESS; });
  return e == ERROR_SUCCESS || fail(e);
}

DWORD PseudoTerminal::read_byte(BYTE* byte, DWORD timeout_ms) {
  DWORD got = 0;
  if (!read_for(byte, 1, &got, timeout_ms)) return last_error();
  return got == 1 ? ERROR_SUCCESS : WAIT_TIMEOUT;
}

// The quiet time restarts with each byte: for bytes at 0, 40 and 80 ms and quiet_ms 50, it returns
// at about 130 ms. An error also ends it, keeping what came.
std::string PseudoTerminal::read_until_quiet(DWORD quiet_ms) {
  std::string out;
  BYTE b;
  while (read_byte(&b, quiet_ms) == ERROR_SUCCESS) out.push_back(static_cast<char>(b));
  return out;
}

bool PseudoTerminal::line_settings(SerialSettings* settings) const {
  if (!valid()) return fail(ERROR_INVALID_HANDLE);
  // A port opened through the mapped name uses this same slave device, so its current settings
  // show here.
  return detail::read_line(slave_, settings) || fail(win32_from_errno(errno));
}

DWORD PseudoTerminal::baud_rate() const {
  SerialSettings s;
  return line_settings(&s) ? s.baud_rate : 0;
}

}  // namespace platform
