// The spooler's registry layout (see spool_store.h).
#include "spool_store.h"

#include <cstring>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace platform::spooler {

namespace {

constexpr std::u16string_view kPrint = u"SYSTEM\\CurrentControlSet\\Control\\Print";
constexpr std::size_t kOutcomesKept = 200;

// One open key, closed at the end of its scope.
struct Key {
  // open and create overwrite this handle without closing it, so a Key serves for one open or
  // create. Null means that nothing was opened and the destructor has nothing to close.
  HKEY h = nullptr;
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (h) reg_close_key(h);
  }
  LONG open(std::u16string_view path, REGSAM access = KEY_READ) { return reg_open_key(HKEY_LOCAL_MACHINE, path, access, &h); }
  LONG create(std::u16string_view path) { return reg_create_key(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS, &h); }
  std::vector<std::u16string> subkeys() const {
    std::vector<std::u16string> names;
    std::u16string name;
    // Any failure ends the list, not just running out of keys. The names are gathered before a
    // caller acts on them, because deleting keys during the enumeration would shift the indexes.
    for (DWORD i = 0; reg_enum_key(h, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
  }
  LONG set_text(std::u16string_view name, std::u16string_view value) {
    std::u16string with_nul(value);
    // The terminator is part of the stored data: "LPT1:" goes in as 6 units, 12 bytes.
    with_nul.push_back(u'\0');
    return reg_set_value(h, name, REG_SZ, reinterpret_cast<const BYTE*>(with_nul.data()),
                         static_cast<DWORD>(with_nul.size() * 2));
  }
  LONG set_dword(std::u16string_view name, DWORD v) {
    return reg_set_value(h, name, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }
  LONG set_binary(std::u16string_view name, const void* data, std::size_t n) {
    return reg_set_value(h, name, REG_BINARY, static_cast<const BYTE*>(data), static_cast<DWORD>(n));
  }
  LONG get(std::u16string_view name, DWORD* type, std::vector<BYTE>* data) const {
    DWORD size = 0;
    LONG rc = reg_query_value(h, name, type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return rc;
    data->resize(size);
    rc = reg_query_value(h, name, type, data->data(), &size);
    data->resize(size);
    return rc;
  }
  // A missing value and one of another type both read as empty. Trailing terminators are removed,
  // however many were stored, and a REG_EXPAND_SZ comes back unexpanded; render_program expands
  // its value itself.
  std::u16string text(std::u16string_view name) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (get(name, &type, &data) != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    std::u16string s(data.size() / 2, u'\0');
    std::memcpy(s.data(), data.data(), s.size() * 2);
    while (!s.empty() && s.back() == u'\0') s.pop_back();
    return s;
  }
  DWORD dword(std::u16string_view name, DWORD fallback = 0) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    // A value of the wrong type or length counts as missing, so the memcpy below has its 4 bytes.
    if (get(name, &type, &data) != ERROR_SUCCESS || type != REG_DWORD || data.size() != 4) return fallback;
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    return v;
  }
  std::string binary(std::u16string_view name) const {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (get(name, &type, &data) != ERROR_SUCCESS || type != REG_BINARY) return {};
    return std::string(data.begin(), data.end());
  }
};

// The parts Printers and Office give SYSTEM\CurrentControlSet\Control\Print\Printers\Office. They
// are joined as they are, so a name passed in has to be a single key name.
std::u16string path(std::initializer_list<std::u16string_view> parts) {
  std::u16string p(kPrint);
  for (auto part : parts) {
    p += u'\\';
    p += part;
  }
  return p;
}

// Job 42 becomes 00042. With five digits the order of the names is the order of the numbers up to
// 99999, the highest id next_job_id gives.
std::u16string job_key_name(DWORD id) { return utf8_to_utf16(format("%05u", id)); }

}  // namespace

std::vector<MonitorRecord> SpoolStore::monitors() {
  std::vector<MonitorRecord> out;
  Key root;
  if (root.open(path({u"Monitors"})) != ERROR_SUCCESS) return out;
  for (const auto& name : root.subkeys()) {
    Key k;
    if (k.open(path({u"Monitors", name})) != ERROR_SUCCESS) continue;
    MonitorRecord m{name, k.text(u"Environment"), k.text(u"Driver")};
    // A key without a module is no monitor yet. load_monitor creates the key first, and Driver is
    // written only when save_monitor follows.
    if (!m.dll.empty()) out.push_back(std::move(m));
  }
  return out;
}

DWORD SpoolStore::save_monitor(const MonitorRecord& m) {
  Key k;
  LONG rc = k.create(path({u"Monitors", m.name}));
  if (rc == ERROR_SUCCESS) rc = k.set_text(u"Driver", m.dll);
  if (rc == ERROR_SUCCESS) rc = k.set_text(u"Environment", m.environment);
  return static_cast<DWORD>(rc);
}

DWORD SpoolStore::delete_monitor(const std::u16string& name) {
  return static_cast<DWORD>(reg_delete_tree(HKEY_LOCAL_MACHINE, path({u"Monitors", name})));
}

std::vector<PrinterRecord> SpoolStore::printers() {
  std::vector<PrinterRecord> out;
  Key root;
  if (root.open(path({u"Printers"})) != ERROR_SUCCESS) return out;
  for (const auto& name : root.subkeys()) {
    Key k;
    if (k.open(path({u"Printers", name})) != ERROR_SUCCESS) continue;
    PrinterRecord p;
    p.name = name;
    p.port = k.text(u"Port");
    p.driver = k.text(u"Printer Driver");
    p.comment = k.text(u"Description");
    p.location = k.text(u"Location");
    p.attributes = k.dword(u"Attributes", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_QUEUED);
    p.status = k.dword(u"Status") & PRINTER_STATUS_PAUSED;
    std::string dm = k.binary(u"Default DevMode");
    // The stored bytes are taken only when their header accounts for exactly all of them: 320
    // bytes whose header says 300 are dropped, and the printer loads without a device mode.
    if (devmode_length(reinterpret_cast<const BYTE*>(dm.data()), dm.size()) == dm.size()) p.devmode.assign(dm.begin(), dm.end());
    out.push_back(std::move(p));
  }
  return out;
}

DWORD SpoolStore::save_printer(const PrinterRecord& p) {
  Key k;
  LONG rc = k.create(path({u"Printers", p.name}));
  if (rc == ERROR_SUCCESS) rc = k.set_text(u"Port", p.port);
  if (rc == ERROR_SUCCESS) rc = k.set_text(u"Printer Driver", p.driver);
  if (rc == ERROR_SUCCESS) rc = k.set_text(u"Description", p.comment);
  if (rc == ERROR_SUCCESS) rc = k.set_text(u"Location", p.location);
  if (rc == ERROR_SUCCESS) rc = k.set_dword(u"Attributes", p.attributes);
  if (rc == ERROR_SUCCESS) rc = k.set_dword(u"Status", p.status & PRINTER_STATUS_PAUSED);
  if (rc == ERROR_SUCCESS) {
    // Removing a value that was never there may fail without harm, so the comma expression
    // replaces that result with success. Without the removal an old device mode would come back at
    // the next load.
    rc = p.devmode.empty() ? (reg_delete_value(k.h, u"Default DevMode"), ERROR_SUCCESS)
                           : k.set_binary(u"Default DevMode", p.devmode.data(), p.devmode.size());
  }
  return static_cast<DWORD>(rc);
}

// The printer's jobs and driver data are subkeys of its key and go with it.
DWORD SpoolStore::delete_printer(const std::u16string& name) {
  return static_cast<DWORD>(reg_delete_tree(HKEY_LOCAL_MACHINE, path({u"Printers", name})));
}

DWORD SpoolStore::get_printer_data(const std::u16string& printer, const std::u16string& value, DWORD* type,
                                   std::vector<BYTE>* data) {
  Key k;
  LONG rc = k.open(path({u"Printers", printer, u"PrinterDriverData"}));
  // Whatever stopped the open, the caller sees a missing value: the PrinterDriverData key is
  // created only when set_printer_data first stores something.
  if (rc != ERROR_SUCCESS) return ERROR_FILE_NOT_FOUND;
  return static_cast<DWORD>(k.get(value, type, data));
}

DWORD SpoolStore::set_printer_data(const std::u16string& printer, const std::u16string& value, DWORD type,
                                   const std::vector<BYTE>& data) {
  Key k;
  LONG rc = k.create(path({u"Printers", printer, u"PrinterDriverData"}));
  if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
  return static_cast<DWORD>(reg_set_value(k.h, value, type, data.data(), static_cast<DWORD>(data.size())));
}

std::vector<StoredJob> SpoolStore::jobs(const std::u16string& printer) {
  std::vector<StoredJob> out;
  Key root;
  if (root.open(path({u"Printers", printer, u"Jobs"})) != ERROR_SUCCESS) return out;
  for (const auto& name : root.subkeys()) {
    Key k;
    if (k.open(path({u"Printers", printer, u"Jobs", name})) != ERROR_SUCCESS) continue;
    std::string bytes = k.binary(u"Job");
    Reader r(bytes);
    StoredJob job;
    decode(r, job.record);
    job.state = static_cast<JobState>(r.u32());
    job.sent = r.u32() != 0;
    if (r.ok() && !r.at_end()) job.taken = r.u32();  // absent in records of older daemons
    if (r.ok() && !r.at_end()) job.restart = r.u32() != 0;
    // Only a record read to its last byte is taken; one that is too short or has bytes left over
    // is skipped without stopping the others.
    if (r.ok() && r.at_end()) out.push_back(std::move(job));
  }
  return out;
}

DWORD SpoolStore::save_job(const StoredJob& job) {
  Writer w;
  encode(w, job.record);
  // Record and state share one value, so they are replaced together. jobs() reads these words in
  // the same order and treats the last two as optional, so a further field belongs at the end.
  w.u32(static_cast<DWORD>(job.state)).u32(job.sent ? 1 : 0).u32(job.taken).u32(job.restart ? 1 : 0);
  Key k;
  LONG rc = k.create(path({u"Printers", job.record.printer, u"Jobs", job_key_name(job.record.id)}));
  if (rc == ERROR_SUCCESS) rc = k.set_binary(u"Job", w.bytes().data(), w.bytes().size());
  return static_cast<DWORD>(rc);
}

DWORD SpoolStore::delete_job(const std::u16string& printer, DWORD id) {
  return static_cast<DWORD>(reg_delete_tree(HKEY_LOCAL_MACHINE, path({u"Printers", printer, u"Jobs", job_key_name(id)})));
}

// Hands out ids from 1 to 99999 and keeps the next one in the registry, so numbering goes on after
// a restart; 0 means failure. After 99999 the stored 100000 is out of range and the next call
// starts again at 1. The read and the write are separate steps, so calls must not overlap.
DWORD SpoolStore::next_job_id() {
  Key k;
  if (k.create(std::u16string(kPrint)) != ERROR_SUCCESS) return 0;
  DWORD id = k.dword(u"NextJobId", 1);
  if (id == 0 || id > 99999) id = 1;
  k.set_dword(u"NextJobId", id + 1);
  return id;
}

std::vector<FormRecord> SpoolStore::user_forms() {
  std::vector<FormRecord> out;
  Key root;
  if (root.open(path({u"Forms"})) != ERROR_SUCCESS) return out;
  for (const auto& name : root.subkeys()) {
    Key k;
    if (k.open(path({u"Forms", name})) != ERROR_SUCCESS) continue;
    std::string bytes = k.binary(u"Form");
    Reader r(bytes);
    FormRecord f;
    decode(r, f);
    // Unlike in jobs(), bytes left after the form are tolerated. The form's name comes from these
    // bytes, not from the key.
    if (r.ok()) out.push_back(std::move(f));
  }
  return out;
}

DWORD SpoolStore::save_form(const FormRecord& f) {
  Writer w;
  encode(w, f);
  Key k;
  LONG rc = k.create(path({u"Forms", f.name}));
  if (rc == ERROR_SUCCESS) rc = k.set_binary(u"Form", w.bytes().data(), w.bytes().size());
  return static_cast<DWORD>(rc);
}

DWORD SpoolStore::delete_form(const std::u16string& name) {
  return static_cast<DWORD>(reg_delete_tree(HKEY_LOCAL_MACHINE, path({u"Forms", name})));
}

DWORD SpoolStore::save_outcome(DWORD id, const JobOutcome& outcome) {
  // One value, so a reader never sees half an outcome.
  Writer w;
  w.u32(static_cast<DWORD>(outcome.result)).text(outcome.status_text).text(outcome.detail);
  Key k;
  LONG rc = k.create(path({u"Outcomes", job_key_name(id)}));
  if (rc == ERROR_SUCCESS) rc = k.set_binary(u"Outcome", w.bytes().data(), w.bytes().size());
  // Keep only the recent ones: the names are the zero-padded ids in order.
  Key root;
  if (root.open(path({u"Outcomes"})) == ERROR_SUCCESS) {
    auto names = root.subkeys();
    // With 203 names the condition holds for i = 0, 1 and 2, so the first three go and 200 remain.
    // A failed deletion is ignored: rc still reports the write above.
    for (std::size_t i = 0; names.size() > kOutcomesKept + i; ++i)
      reg_delete_tree(HKEY_LOCAL_MACHINE, path({u"Outcomes", names[i]}));
  }
  return static_cast<DWORD>(rc);
}

std::optional<JobOutcome> SpoolStore::outcome(DWORD id) {
  Key k;
  if (k.open(path({u"Outcomes", job_key_name(id)})) != ERROR_SUCCESS) return std::nullopt;
  std::string bytes = k.binary(u"Outcome");
  Reader r(bytes);
  JobOutcome o;
  o.result = static_cast<JobOutcome::Result>(r.u32());
  o.status_text = r.text();
  o.detail = r.text();
  // A missing key, unreadable bytes and kUnknown all give the same empty answer, so a caller needs
  // one check for the three.
  if (!r.ok() || o.result == JobOutcome::Result::kUnknown) return std::nullopt;
  return o;
}

// Only the folder is created here, not the file: job 42 gets the native path of 00042.SPL.
std::string SpoolStore::spool_file(DWORD id) {
  create_directories("C:\\Windows\\System32\\spool\\PRINTERS");
  return to_native_path(format("C:\\Windows\\System32\\spool\\PRINTERS\\%05u.SPL", id));
}

// An empty result means that there is no program to run: the driver name is empty or not a single
// component, its key cannot be opened, or the value is missing. Variables in the stored path are
// expanded at each call.
std::u16string SpoolStore::render_program(const std::u16string& driver) {
  if (driver.empty() || !is_single_component(driver)) return {};
  Key k;
  if (k.open(path({u"Environments", u"Linux", u"Drivers", driver})) != ERROR_SUCCESS) return {};
  std::u16string program = k.text(u"Render Program");
  return program.empty() ? program : expand_environment(std::u16string_view(program));
}

}  // namespace platform::spooler
