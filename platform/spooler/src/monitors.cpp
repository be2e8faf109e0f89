// The spooler's side of the port monitors: loading them, the port list they
// report, opening ports, Xcv and the port calls (see spooler.h).
#include <algorithm>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "spool_log.h"
#include "spooler.h"

namespace platform::spooler {

namespace {

std::string reply(DWORD rc) {
  Writer w;
  w.u32(rc);
  return std::move(w.bytes());
}

// The native path of a monitor's module, a file of the system folder named by its
// file name alone.
std::string module_path(const std::u16string& dll) { return to_native_path(u"C:\\Windows\\System32\\" + dll); }

// One EnumPorts of a monitor with the usual size negotiation.
std::vector<PortRecord> monitor_ports(const MonitorModule& m, const std::u16string& monitor_name) {
  std::vector<PortRecord> out;
  auto enum_ports = m.entry(&MONITOR2::pfnEnumPorts);
  if (!enum_ports) return out;
  DWORD needed = 0, returned = 0;
  std::vector<BYTE> buf;
  // The first pass has no buffer and only learns the size. A port added between two calls can
  // raise the size again, so the negotiation repeats, but at most four times, so that a monitor
  // that keeps asking for more cannot hold the caller.
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (enum_ports(m.handle(), nullptr, 2, buf.empty() ? nullptr : buf.data(), static_cast<DWORD>(buf.size()),
                   &needed, &returned))
      break;
    // Any other error, or a size the buffer already had, means that another try would not help:
    // with a 200-byte buffer and needed at 200 the same call would fail again.
    if (last_error() != ERROR_INSUFFICIENT_BUFFER || needed <= buf.size()) return out;
    buf.assign(needed, 0);
    returned = 0;
  }
  if (buf.empty()) return out;  // no ports at all
  // The count comes from the monitor, so it is cut to what the buffer can hold. With 32-byte
  // records a 100-byte buffer gives at most 3, whatever was returned.
  returned = std::min<DWORD>(returned, static_cast<DWORD>(buf.size() / sizeof(PORT_INFO_2W)));
  for (DWORD i = 0; i < returned; ++i) {
    PORT_INFO_2W info;
    std::memcpy(&info, buf.data() + i * sizeof info, sizeof info);
    if (!info.pPortName) continue;
    out.push_back({info.pPortName, info.pMonitorName ? info.pMonitorName : monitor_name,
                   info.pDescription ? info.pDescription : u"", info.fPortType});
  }
  return out;
}

}  // namespace

// Gives the monitor its own registry key, loads its module and enters both in monitors_ under the
// record's name. A failure returns the error, puts the explanation in detail and leaves monitors_
// as it was. The record is not saved here; add_monitor does that after a successful load.
DWORD Spooler::load_monitor(const MonitorRecord& record, std::string* detail) {
  // A monitor runs inside the spooler with its rights: only a module the
  // administrator put into the system folder is loaded, never one from elsewhere.
  if (!is_single_component(record.dll)) {
    *detail = "the monitor module " + utf16_to_utf8(record.dll) + " is not a file name of the system folder";
    return ERROR_INVALID_PARAMETER;
  }
  HKEY key = nullptr;
  DWORD disposition = 0;
  const std::u16string key_path = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" + record.name;
  // The key has to exist before the load because the monitor receives it in MONITORINIT.
  // disposition tells a key made here from one that already held configuration; only the former is
  // deleted when the load fails.
  reg_create_key(HKEY_LOCAL_MACHINE, key_path, KEY_ALL_ACCESS, &key, &disposition);
  MONITORINIT init{};
  init.cbSize = sizeof init;
  init.hSpooler = this;
  init.hckRegistryRoot = key;
  init.bLocal = TRUE;
  DWORD error = ERROR_SUCCESS;
  std::unique_ptr<MonitorModule> module = MonitorModule::load(module_path(record.dll), &init, &error, detail);
  if (!module) {
    if (key) reg_close_key(key);
    // A monitor refused leaves no trace in the store.
    if (disposition == REG_CREATED_NEW_KEY) reg_delete_tree(HKEY_LOCAL_MACHINE, key_path);
    return error;
  }
  std::lock_guard lock(monitors_mutex_);
  monitors_[record.name] = LoadedMonitor{record, std::shared_ptr<MonitorModule>(std::move(module)), key};
  spool_log("monitor %s loaded from %s", utf16_to_utf8(record.name).c_str(), utf16_to_utf8(record.dll).c_str());
  return ERROR_SUCCESS;
}

// The shared reference keeps the module usable for the caller after the lock is released, even if
// delete_monitor drops the entry meanwhile.
std::shared_ptr<MonitorModule> Spooler::monitor_named(const std::u16string& name) {
  std::lock_guard lock(monitors_mutex_);
  for (auto& [key, m] : monitors_)
    if (equals_nocase(key, name)) return m.module;
  return nullptr;
}

std::vector<PortRecord> Spooler::ports() {
  std::vector<std::pair<std::u16string, std::shared_ptr<MonitorModule>>> loaded;
  {
    // The modules are copied out under the lock and asked for their ports after it, so a slow
    // monitor does not block other users of monitors_.
    std::lock_guard lock(monitors_mutex_);
    for (auto& [name, m] : monitors_) loaded.emplace_back(name, m.module);
  }
  std::vector<PortRecord> all;
  for (auto& [name, module] : loaded) {
    for (PortRecord& p : monitor_ports(*module, name)) {
      p.monitor = name;  // the monitor the spooler knows it by
      all.push_back(std::move(p));
    }
  }
  return all;
}

std::shared_ptr<MonitorModule> Spooler::monitor_of_port(const std::u16string& port) {
  for (const PortRecord& p : ports())
    if (equals_nocase(p.name, port)) return monitor_named(p.monitor);
  return nullptr;
}

// Ports are opened on first use and then shared: one found in ports_ is returned without asking
// the monitors. A failure returns null with the reason in error, which a success leaves untouched.
std::shared_ptr<Spooler::OpenPort> Spooler::open_port(const std::u16string& port, DWORD* error) {
  {
    std::lock_guard lock(monitors_mutex_);
    auto it = ports_.find(port);
    if (it != ports_.end()) return it->second;
  }
  std::shared_ptr<MonitorModule> monitor = monitor_of_port(port);
  if (!monitor) {
    *error = ERROR_UNKNOWN_PORT;
    return nullptr;
  }
  auto open = monitor->entry(&MONITOR2::pfnOpenPort);
  if (!open) {
    *error = ERROR_NOT_SUPPORTED;
    return nullptr;
  }
  std::u16string name = port;
  HANDLE h = nullptr;
  if (!open(monitor->handle(), name.data(), &h)) {
    *error = last_error() ? last_error() : ERROR_GEN_FAILURE;
    return nullptr;
  }
  auto opened = std::make_shared<OpenPort>();
  opened->monitor = monitor;
  opened->handle = h;
  std::lock_guard lock(monitors_mutex_);
  auto [it, inserted] = ports_.emplace(port, opened);
  return it->second;
}

// A port that a printer not marked deleted still names stays open. The two mutexes are taken one
// after the other, not nested.
void Spooler::close_port_if_unused(const std::u16string& port) {
  {
    std::lock_guard lock(mutex_);
    for (const auto& [name, printer] : printers_)
      if (!printer->deleted && equals_nocase(printer->record.port, port)) return;
  }
  std::shared_ptr<OpenPort> open;
  {
    std::lock_guard lock(monitors_mutex_);
    auto it = ports_.find(port);
    if (it == ports_.end()) return;
    // With the entry out of the map first, a later open_port opens the port anew instead of
    // getting a handle that is about to be closed.
    open = std::move(it->second);
    ports_.erase(it);
  }
  // Waits for a holder of the port's use lock, so that the handle is not closed under it.
  std::lock_guard use(open->use);
  if (auto close = open->monitor->entry(&MONITOR2::pfnClosePort)) close(open->handle);
}

std::string Spooler::enum_ports() {
  Writer w;
  w.u32(ERROR_SUCCESS);
  encode_list(w, ports());
  return std::move(w.bytes());
}

std::string Spooler::add_monitor(Reader& r) {
  MonitorRecord m;
  decode(r, m);
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  if (m.name.empty() || !is_single_component(m.name) || m.dll.empty()) return reply(ERROR_INVALID_PARAMETER);
  // The lookup ignores case, so "LOCAL" is refused while "Local" is loaded. load_monitor itself
  // does not check and would replace an entry of the same name.
  if (monitor_named(m.name)) return reply(ERROR_PRINT_MONITOR_ALREADY_INSTALLED);
  std::string detail;
  DWORD rc = load_monitor(m, &detail);
  if (rc != ERROR_SUCCESS) {
    spool_log("monitor %s refused: %s", utf16_to_utf8(m.name).c_str(), detail.c_str());
    Writer w;
    w.u32(rc).text(utf8_to_utf16(detail));
    return std::move(w.bytes());
  }
  rc = store_.save_monitor(m);
  changed_.notify_all();  // printers waiting for a port of this monitor
  return reply(rc);
}

std::string Spooler::delete_monitor(Reader& r) {
  std::u16string environment = r.text();
  std::u16string name = r.text();
  if (!r.ok()) return reply(ERROR_INVALID_DATA);
  LoadedMonitor gone;
  {
    // The search, the use check and the removal share one lock, so no port of this monitor can
    // enter ports_ between the check and the erase.
    std::lock_guard lock(monitors_mutex_);
    auto it = std::find_if(monitors_.begin(), monitors_.end(), [&](auto& e) { return equals_nocase(e.first, name); });
    if (it == monitors_.end()) return reply(ERROR_UNKNOWN_PRINT_MONITOR);
    for (auto& [port, open] : ports_)
      if (open->monitor == it->second.module) return reply(ERROR_PRINT_MONITOR_IN_USE);
    gone = std::move(it->second);
    monitors_.erase(it);
  }
  gone.module.reset();  // Shutdown and unload
  if (gone.key) reg_close_key(static_cast<HKEY>(gone.key));
  // The client's name may differ in case, so the key is deleted under the spelling it was loaded
  // with.
  return reply(store_.delete_monitor(gone.record.name));
}

std::string Spooler::xcv_data(Session& s, Reader& r) {
  std::u16string name = r.text();
  std::vector<BYTE> input = r.blob();
  const DWORD out_size = r.u32();
  if (!r.ok() || out_size > kMaxBlob) return reply(ERROR_INVALID_DATA);
  if (s.kind != Session::Kind::kXcv) return reply(ERROR_INVALID_HANDLE);
  std::shared_ptr<MonitorModule> module = monitor_named(s.xcv_monitor);
  auto data = module ? module->entry(&MONITOR2::pfnXcvDataPort) : nullptr;
  if (!data) return reply(ERROR_NOT_SUPPORTED);
  std::vector<BYTE> output(out_size);
  DWORD needed = 0;
  const DWORD status = data(s.xcv, name.c_str(), input.empty() ? nullptr : input.data(),
                            static_cast<DWORD>(input.size()), output.empty() ? nullptr : output.data(), out_size,
                            &needed);
  Writer w;
  // Two results travel separately: the first word says that the call reached the monitor, status
  // is what the monitor answered. A monitor that finds the output too small can report that in
  // status and the size it wants in needed.
  w.u32(ERROR_SUCCESS).u32(status).u32(needed).blob(output);
  return std::move(w.bytes());
}

// The number selects the call: 0 adds a port, 1 configures one and 2 deletes one. For 0 the name
// is a monitor's, since the new port has no name yet; for 1 and 2 it is a port's, and its monitor
// is found through the port lists.
std::string Spooler::monitor_port_call(Reader& r) {
  const DWORD which = r.u32();
  std::u16string name = r.text();
  if (!r.ok() || which > 2) return reply(ERROR_INVALID_DATA);
  std::shared_ptr<MonitorModule> module = which == 0 ? monitor_named(name) : monitor_of_port(name);
  if (!module) return reply(which == 0 ? ERROR_UNKNOWN_PRINT_MONITOR : ERROR_UNKNOWN_PORT);
  BOOL ok = FALSE;
  // Cleared so that a monitor failing without setting an error yields ERROR_GEN_FAILURE and not a
  // leftover from an earlier call.
  set_last_error(ERROR_SUCCESS);
  if (which == 0) {
    auto add = module->entry(&MONITOR2::pfnAddPort);
    if (!add) return reply(ERROR_NOT_SUPPORTED);
    ok = add(module->handle(), nullptr, nullptr, name.data());
  } else {
    auto call = module->entry(which == 1 ? &MONITOR2::pfnConfigurePort : &MONITOR2::pfnDeletePort);
    if (!call) return reply(ERROR_NOT_SUPPORTED);
    ok = call(module->handle(), nullptr, nullptr, name.data());
  }
  if (ok) return reply(ERROR_SUCCESS);
  return reply(last_error() ? last_error() : ERROR_GEN_FAILURE);
}

}  // namespace platform::spooler
