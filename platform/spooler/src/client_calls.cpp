// The client calls (see platform/winspool.h): each encodes its request, sends it
// through the handle's channel and turns the reply into the Windows result: a
// packed buffer with size negotiation, a BOOL with the last error, or a number.
#include <dlfcn.h>
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "client_channel.h"
#include "monitor_module.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "record_packing.h"

namespace platform {

using namespace spooler;

namespace {

constexpr std::uint32_t kHandleMagic = 0x53504C48;  // "SPLH"

// What a HANDLE given out by OpenPrinterW points to. It owns its channel, and the session opened
// on the channel lives exactly as long as the handle does.
struct ClientHandle {
  std::uint32_t magic = kHandleMagic;
  std::unique_ptr<Channel> channel;
};

// Turns the caller's opaque HANDLE back into a ClientHandle, or nullptr when it is null or lacks
// the magic number. Calls that take a handle go through here, directly or by way of call(), before
// they touch the channel.
ClientHandle* from_handle(HANDLE h) {
  auto* c = static_cast<ClientHandle*>(h);
  if (!c || c->magic != kHandleMagic) return nullptr;
  return c;
}

// Returns FALSE so that a failing call can set the last error and leave in one statement.
// Functions with another return type use the comma form, as in `return fail(e), nullptr`.
BOOL fail(DWORD error) {
  set_last_error(error);
  return FALSE;
}

// One request and its reply; the reply's reader stands after the result number.
struct Exchange {
  DWORD rc = ERROR_SUCCESS;
  std::string bytes;
  Reader reader{std::string_view()};
};

// Folds two kinds of failure into one code: the channel could not deliver the request, or the
// other side answered with a nonzero result. A reply too short to hold the result number becomes
// ERROR_INVALID_DATA. On success the reader stands at the first payload field, so callers decode
// from there.
DWORD exchange(Channel& channel, Writer& request, Exchange* out) {
  DWORD rc = channel.call(request.bytes(), &out->bytes);
  if (rc != ERROR_SUCCESS) return out->rc = rc;
  // The reader is built over out->bytes, so this has to come after the channel has filled the
  // string.
  out->reader = Reader(out->bytes);
  out->rc = out->reader.u32();
  if (!out->reader.ok()) out->rc = ERROR_INVALID_DATA;
  return out->rc;
}

// The operation number leads every request. Callers append their arguments after it, in the order
// the receiving side reads them.
Writer request(Op op) {
  Writer w;
  w.u32(static_cast<DWORD>(op));
  return w;
}

// A channel with a session opened on `name` ("" for the server).
std::unique_ptr<Channel> open_channel(std::u16string_view name, ACCESS_MASK access, const DEVMODEW* devmode,
                                      DWORD* error) {
  // connect_spooler fills *error itself when it gives no channel, so nothing is set here.
  std::unique_ptr<Channel> channel = connect_spooler(error);
  if (!channel) return nullptr;
  Writer w = request(Op::kOpenPrinter);
  w.text(name).u32(access).blob(devmode_bytes(devmode));
  Exchange ex;
  // Returning early destroys the channel, so a refused open leaves no half-open session behind. On
  // success *error ends up as ERROR_SUCCESS.
  if ((*error = exchange(*channel, w, &ex)) != ERROR_SUCCESS) return nullptr;
  return channel;
}

// Sends a request on the handle; its exchange, or the failure as the last error.
bool call(HANDLE h, Writer& w, Exchange* ex) {
  ClientHandle* c = from_handle(h);
  if (!c) return fail(ERROR_INVALID_HANDLE);
  if (exchange(*c->channel, w, ex) != ERROR_SUCCESS) return fail(ex->rc);
  return true;
}

// Sends a request on a fresh server session opened with `access`: what the request
// needs (listing needs SERVER_ACCESS_ENUMERATE, which every permitted user holds;
// changing the server needs administering).
bool call_server(Writer& w, Exchange* ex, ACCESS_MASK access) {
  DWORD error = ERROR_SUCCESS;
  // The empty name selects the server itself, not a printer. The channel is gone when this
  // function returns, but the reply stays readable because ex holds its own bytes.
  std::unique_ptr<Channel> channel = open_channel(u"", access, nullptr, &error);
  if (!channel) return fail(error);
  if (exchange(*channel, w, ex) != ERROR_SUCCESS) return fail(ex->rc);
  return true;
}

// For requests whose reply carries nothing of interest beyond the result number.
BOOL simple(HANDLE h, Writer& w) {
  Exchange ex;
  return call(h, w, &ex) ? TRUE : FALSE;
}

// Answers the size negotiation of a packed result.
BOOL negotiated(DWORD needed, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded) {
  // The size is reported on success as well as on failure. With needed = 120 and cbBuf = 0, the
  // caller gets 120 in *pcbNeeded and ERROR_INSUFFICIENT_BUFFER, then allocates 120 bytes and
  // calls again.
  if (pcbNeeded) *pcbNeeded = needed;
  if (needed == 0) return TRUE;  // an empty list fits any buffer
  if (!buf || cbBuf < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  return TRUE;
}

// Shared tail of the Enum calls: decodes the list, packs it into the caller's buffer and settles
// the sizes. The info level never reaches this template; where a call has several, its pack lambda
// captures the level.
template <typename T, typename Pack>
BOOL enumerate(Exchange& ex, LPBYTE buf, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned, Pack pack) {
  std::vector<T> list = decode_list<T>(ex.reader);
  if (!ex.reader.ok()) return fail(ERROR_INVALID_DATA);
  // Zeroed before the size check, so a caller whose buffer is too small sees no entries together
  // with the needed size. The real count is stored only once everything fits.
  if (pcReturned) *pcReturned = 0;
  if (!pcbNeeded || !pcReturned) return fail(ERROR_INVALID_PARAMETER);
  // Packing runs before the size is checked, so pack must accept a null or short buffer and still
  // return the full size needed.
  const DWORD needed = pack(list, buf, cbBuf);
  if (!negotiated(needed, buf, cbBuf, pcbNeeded)) return FALSE;
  *pcReturned = static_cast<DWORD>(list.size());
  return TRUE;
}

// Uses the effective user, the identity the process acts under. An account without a passwd entry
// gets its number as the name, for example "1000".
std::u16string user_name() {
  if (passwd* pw = ::getpwuid(::geteuid())) return utf8_to_utf16(pw->pw_name);
  return utf8_to_utf16(std::to_string(::geteuid()));
}

std::u16string machine_name() {
  // Zero-filled, and gethostname is offered one byte less, so the name stays terminated even when
  // it is cut. Host "desk" gives \\desk, the Windows form of a machine name.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return u"\\\\" + utf8_to_utf16(host);
}

}  // namespace

// Opens the session first and builds the handle only once that has succeeded, so a nonnull handle
// stands for an opened session. Without pDefault the request asks for access 0 and carries no
// devmode. *phPrinter is null after any failure past the first check.
BOOL OpenPrinterW(LPCWSTR pPrinterName, HANDLE* phPrinter, const PRINTER_DEFAULTSW* pDefault) {
  if (!phPrinter) return fail(ERROR_INVALID_PARAMETER);
  *phPrinter = nullptr;
  DWORD error = ERROR_SUCCESS;
  auto channel = open_channel(from_wide(pPrinterName), pDefault ? pDefault->DesiredAccess : 0,
                              pDefault ? pDefault->pDevMode : nullptr, &error);
  if (!channel) return fail(error);
  auto* c = new ClientHandle;
  c->channel = std::move(channel);
  *phPrinter = c;
  return TRUE;
}

BOOL ClosePrinter(HANDLE hPrinter) {
  ClientHandle* c = from_handle(hPrinter);
  if (!c) return fail(ERROR_INVALID_HANDLE);
  c->magic = 0;
  // Deleting the handle destroys its channel, and with it the client's hold on the session.
  delete c;
  return TRUE;
}

// Unlike the BOOL calls, this one returns the error code itself. Failures inside call() arrive as
// the last error, so they are read back from there.
DWORD GetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                      LPDWORD pcbNeeded) {
  if (!pcbNeeded) return ERROR_INVALID_PARAMETER;
  Writer w = request(Op::kGetPrinterData);
  w.text(from_wide(pValueName));
  Exchange ex;
  if (!call(hPrinter, w, &ex)) return last_error();
  const DWORD type = ex.reader.u32();
  std::vector<BYTE> data = ex.reader.blob();
  if (!ex.reader.ok()) return ERROR_INVALID_DATA;
  if (pType) *pType = type;
  *pcbNeeded = static_cast<DWORD>(data.size());
  // Type and size are already stored, so this doubles as the size query. For a 12-byte value and
  // nSize 8, *pcbNeeded is 12 and nothing is copied. A null pData ends here even when the value is
  // empty.
  if (!pData || nSize < data.size()) return ERROR_MORE_DATA;
  if (!data.empty()) std::memcpy(pData, data.data(), data.size());
  return ERROR_SUCCESS;
}

DWORD SetPrinterDataW(HANDLE hPrinter, LPCWSTR pValueName, DWORD Type, const BYTE* pData, DWORD cbData) {
  // A null pointer is accepted only with a zero count, which sends an empty value.
  if (!pData && cbData) return ERROR_INVALID_PARAMETER;
  Writer w = request(Op::kSetPrinterData);
  w.text(from_wide(pValueName)).u32(Type).blob(pData, cbData);
  Exchange ex;
  return call(hPrinter, w, &ex) ? ERROR_SUCCESS : last_error();
}

// The level is not sent: the reply is a full PrinterRecord, and Level only decides which structure
// it is packed into here. The single record is wrapped in a list so that it shares the packer with
// EnumPrintersW.
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!printer_level_valid(Level)) return fail(ERROR_INVALID_LEVEL);
  if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  Writer w = request(Op::kGetPrinter);
  Exchange ex;
  if (!call(hPrinter, w, &ex)) return FALSE;
  PrinterRecord rec;
  decode(ex.reader, rec);
  if (!ex.reader.ok()) return fail(ERROR_INVALID_DATA);
  return negotiated(pack_printers({rec}, Level, pPrinter, cbBuf), pPrinter, cbBuf, pcbNeeded);
}

BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command) {
  Writer w = request(Op::kSetPrinter);
  // Level and Command are always sent; the record follows only for level 2. At level 0 the request
  // is the bare command and pPrinter is not looked at.
  w.u32(Level).u32(Command);
  if (Level == 2) {
    if (!pPrinter) return fail(ERROR_INVALID_PARAMETER);
    PrinterRecord rec;
    unpack_printer(reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter), &rec);
    encode(w, rec);
  } else if (Level != 0) {
    return fail(ERROR_INVALID_LEVEL);
  }
  return simple(hPrinter, w);
}

// The flags and name arguments are ignored, so the whole list from the server is returned. A
// caller that asks for the size first sends two separate requests, and the list can change in
// between, so the second call may need more room than the first one reported.
BOOL EnumPrintersW(DWORD, LPCWSTR, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded,
                   LPDWORD pcReturned) {
  if (!printer_level_valid(Level)) return fail(ERROR_INVALID_LEVEL);
  Writer w = request(Op::kEnumPrinters);
  Exchange ex;
  if (!call_server(w, &ex, SERVER_ACCESS_ENUMERATE)) return FALSE;
  return enumerate<PrinterRecord>(ex, pPrinterEnum, cbBuf, pcbNeeded, pcReturned,
                                  [&](auto& list, LPBYTE b, DWORD cb) { return pack_printers(list, Level, b, cb); });
}

// Works in two steps: the printer is added over a temporary server session, then opened by name to
// give the caller a handle with full access. A null result can therefore also mean that the add
// succeeded and the open failed.
HANDLE AddPrinterW(LPCWSTR, DWORD Level, LPBYTE pPrinter) {
  if (Level != 2) return fail(ERROR_INVALID_LEVEL), nullptr;
  if (!pPrinter) return fail(ERROR_INVALID_PARAMETER), nullptr;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(pPrinter);
  PrinterRecord rec;
  unpack_printer(info, &rec);
  Writer w = request(Op::kAddPrinter);
  encode(w, rec);
  Exchange ex;
  if (!call_server(w, &ex, SERVER_ALL_ACCESS)) return nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // The handle has to come from a session on the printer itself; the one used for the add was
  // opened on the server and has already ended.
  HANDLE h = nullptr;
  if (!OpenPrinterW(rec.name.c_str(), &h, &defaults)) return nullptr;
  return h;
}

BOOL DeletePrinter(HANDLE hPrinter) {
  Writer w = request(Op::kDeletePrinter);
  return simple(hPrinter, w);
}

// Follows GetPrinterW: the job id is sent, the level stays on this side and picks the structure
// the JobRecord is packed into.
BOOL GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (!job_level_valid(Level)) return fail(ERROR_INVALID_LEVEL);
  if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  Writer w = request(Op::kGetJob);
  w.u32(JobId);
  Exchange ex;
  if (!call(hPrinter, w, &ex)) return FALSE;
  JobRecord rec;
  decode(ex.reader, rec);
  if (!ex.reader.ok()) return fail(ERROR_INVALID_DATA);
  return negotiated(pack_jobs({rec}, Level, pJob, cbBuf), pJob, cbBuf, pcbNeeded);
}

BOOL SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command) {
  Writer w = request(Op::kSetJob);
  w.u32(JobId).u32(Level).u32(Command);
  // Levels 1 and 2 carry job fields, and unpack_job needs the level to know which structure pJob
  // points to. Level 0 sends only the command, for a change that needs no fields.
  if (Level == 1 || Level == 2) {
    if (!pJob) return fail(ERROR_INVALID_PARAMETER);
    JobRecord rec;
    unpack_job(Level, pJob, &rec);
    encode(w, rec);
  } else if (Level != 0) {
    return fail(ERROR_INVALID_LEVEL);
  }
  return simple(hPrinter, w);
}

BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
               LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!job_level_valid(Level)) return fail(ERROR_INVALID_LEVEL);
  Writer w = request(Op::kEnumJobs);
  // The range is passed on as given. The list that comes back is packed whole, with no further
  // selection here.
  w.u32(FirstJob).u32(NoJobs);
  Exchange ex;
  if (!call(hPrinter, w, &ex)) return FALSE;
  return enumerate<JobRecord>(ex, pJob, cbBuf, pcbNeeded, pcReturned,
                              [&](auto& list, LPBYTE b, DWORD cb) { return pack_jobs(list, Level, b, cb); });
}

// Forms have only level 1, so the packer takes no level.
BOOL GetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pcbNeeded) return fail(ERROR_INVALID_PARAMETER);
  Writer w = request(Op::kGetForm);
  w.text(from_wide(pFormName));
  Exchange ex;
  if (!call(hPrinter, w, &ex)) return FALSE;
  FormRecord f;
  decode(ex.reader, f);
  if (!ex.reader.ok()) return fail(ERROR_INVALID_DATA);
  return negotiated(pack_forms({f}, pForm, cbBuf), pForm, cbBuf, pcbNeeded);
}

BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  Writer w = request(Op::kEnumForms);
  Exchange ex;
  if (!call(hPrinter, w, &ex)) return FALSE;
  return enumerate<FormRecord>(ex, pForm, cbBuf, pcbNeeded, pcReturned,
                               [&](auto& list, LPBYTE b, DWORD cb) { return pack_forms(list, b, cb); });
}

BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pForm) return fail(ERROR_INVALID_PARAMETER);
  FormRecord f;
  unpack_form(reinterpret_cast<const FORM_INFO_1W*>(pForm), &f);
  Writer w = request(Op::kAddForm);
  encode(w, f);
  return simple(hPrinter, w);
}

// The name argument goes ahead of the record and says which form to change; the record holds the
// new contents. The receiver has to read them in that order.
BOOL SetFormW(HANDLE hPrinter, LPCWSTR pFormName, DWORD Level, LPBYTE pForm) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!pForm) return fail(ERROR_INVALID_PARAMETER);
  FormRecord f;
  unpack_form(reinterpret_cast<const FORM_INFO_1W*>(pForm), &f);
  Writer w = request(Op::kSetForm);
  w.text(from_wide(pFormName));
  encode(w, f);
  return simple(hPrinter, w);
}

BOOL DeleteFormW(HANDLE hPrinter, LPCWSTR pFormName) {
  Writer w = request(Op::kDeleteForm);
  w.text(from_wide(pFormName));
  return simple(hPrinter, w);
}

// Ports belong to the server and not to one printer, so this needs no handle and uses a temporary
// session with listing rights.
BOOL EnumPortsW(LPCWSTR, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!port_level_valid(Level)) return fail(ERROR_INVALID_LEVEL);
  Writer w = request(Op::kEnumPorts);
  Exchange ex;
  if (!call_server(w, &ex, SERVER_ACCESS_ENUMERATE)) return FALSE;
  return enumerate<PortRecord>(ex, pPorts, cbBuf, pcbNeeded, pcReturned,
                               [&](auto& list, LPBYTE b, DWORD cb) { return pack_ports(list, Level, b, cb); });
}

namespace {

// Runs a port dialog of the monitor's UI module in this process; nullopt when the
// monitor names none (the monitor's own entries are used then).
std::optional<BOOL> run_port_ui(const std::u16string& xcv_object, int which, const std::u16string& argument,
                                HWND hWnd) {
  // The monitor is asked through a short-lived administering handle. If it can't be opened the
  // result is nullopt, and port_call goes on to send its own request.
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  if (!OpenPrinterW(xcv_object.c_str(), &xcv, &defaults)) return std::nullopt;
  WCHAR module[260] = {};
  DWORD needed = 0, status = 0;
  // The size is in bytes. Of the 520 bytes in the array, 518 are offered, so the last character
  // stays zero and the name is terminated whatever comes back.
  BOOL reached = XcvDataW(xcv, u"MonitorUI", nullptr, 0, reinterpret_cast<PBYTE>(module), sizeof module - 2,
                          &needed, &status);
  ClosePrinter(xcv);
  // XcvDataW returning TRUE means only that the question was delivered; status is the monitor's
  // own answer. Both have to be good and the name nonempty before a module is loaded.
  if (!reached || status != ERROR_SUCCESS || module[0] == 0) return std::nullopt;
  std::u16string name(module);
  // A bare file name is looked up in the System32 directory; a name with directories in it is
  // converted as it stands.
  std::string path = is_single_component(name) ? to_native_path(u"C:\\Windows\\System32\\" + name) : to_native_path(name);
  void* dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // From here on the result is a real BOOL, not nullopt. A monitor that names a UI module which
  // fails to load makes the whole call fail, with no fallback to the monitor's own entries.
  if (!dl) return fail(ERROR_MOD_NOT_FOUND);
  auto init = reinterpret_cast<InitializePrintMonitorUIFn>(::dlsym(dl, kInitializePrintMonitorUI));
  const MONITORUI* ui = init ? init() : nullptr;
  BOOL ok = FALSE;
  // Covers both a module without the entry point and one whose entry point returned null. A table
  // that lacks the wanted function ends in ERROR_NOT_SUPPORTED instead.
  if (!ui) {
    set_last_error(ERROR_PROC_NOT_FOUND);
  } else if (which == 0 && ui->pfnAddPortUI) {
    ok = ui->pfnAddPortUI(nullptr, hWnd, argument.c_str(), nullptr);
  } else if (which == 1 && ui->pfnConfigurePortUI) {
    ok = ui->pfnConfigurePortUI(nullptr, hWnd, argument.c_str());
  } else if (which == 2 && ui->pfnDeletePortUI) {
    ok = ui->pfnDeletePortUI(nullptr, hWnd, argument.c_str());
  } else {
    set_last_error(ERROR_NOT_SUPPORTED);
  }
  // Saved now and put back after unloading, because the detach export and dlclose can run code
  // that changes the last error the caller is meant to see.
  const DWORD error = last_error();
  // dlclose leaves a C++ module loaded, so its destructor functions would run
  // only at this process's exit, after the exit handlers destroyed what they
  // use: the module's own detach export runs here instead, when it has one.
  using DetachFn = void (*)();
  if (auto detach = reinterpret_cast<DetachFn>(::dlsym(dl, spooler::kModuleDetach))) detach();
  ::dlclose(dl);
  set_last_error(error);
  return ok;
}

// Common body of the three port calls; `which` is 0 to add, 1 to configure and 2 to delete. It
// tries the UI module first and otherwise sends the same number and name to the server.
BOOL port_call(int which, LPCWSTR name, HWND hWnd) {
  std::u16string argument = from_wide(name);
  if (argument.empty()) return fail(ERROR_INVALID_PARAMETER);
  // Adding addresses the monitor, as the port does not exist yet; the other two address the port.
  // A monitor "Local Port" gives ",XcvMonitor Local Port", and a port "LPT1:" gives ",XcvPort
  // LPT1:".
  const std::u16string object = (which == 0 ? u",XcvMonitor " : u",XcvPort ") + argument;
  // Tests whether there is a result, not whether it is TRUE. A dialog that failed or was cancelled
  // is returned as it is, and no request follows.
  if (std::optional<BOOL> ui = run_port_ui(object, which, argument, hWnd)) return *ui;
  Writer w = request(Op::kMonitorPortCall);
  w.u32(static_cast<DWORD>(which)).text(argument);
  Exchange ex;
  return call_server(w, &ex, SERVER_ALL_ACCESS) ? TRUE : FALSE;
}

}  // namespace

// The name means a monitor here, but a port in the two calls below.
BOOL AddPortW(LPCWSTR, HWND hWnd, LPCWSTR pMonitorName) { return port_call(0, pMonitorName, hWnd); }
BOOL ConfigurePortW(LPCWSTR, HWND hWnd, LPCWSTR pPortName) { return port_call(1, pPortName, hWnd); }
BOOL DeletePortW(LPCWSTR, HWND hWnd, LPCWSTR pPortName) { return port_call(2, pPortName, hWnd); }

// Only level 2 is taken, since that structure has the environment and DLL name as well as the
// monitor's name.
BOOL AddMonitorW(LPCWSTR, DWORD Level, LPBYTE pMonitors) {
  if (Level != 2) return fail(ERROR_INVALID_LEVEL);
  if (!pMonitors) return fail(ERROR_INVALID_PARAMETER);
  const auto* info = reinterpret_cast<const MONITOR_INFO_2W*>(pMonitors);
  Writer w = request(Op::kAddMonitor);
  encode(w, MonitorRecord{from_wide(info->pName), from_wide(info->pEnvironment), from_wide(info->pDLLName)});
  Exchange ex;
  return call_server(w, &ex, SERVER_ALL_ACCESS) ? TRUE : FALSE;
}

BOOL DeleteMonitorW(LPCWSTR, LPCWSTR pEnvironment, LPCWSTR pMonitorName) {
  Writer w = request(Op::kDeleteMonitor);
  w.text(from_wide(pEnvironment)).text(from_wide(pMonitorName));
  Exchange ex;
  return call_server(w, &ex, SERVER_ALL_ACCESS) ? TRUE : FALSE;
}

BOOL EnumMonitorsW(LPCWSTR, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!monitor_level_valid(Level)) return fail(ERROR_INVALID_LEVEL);
  Writer w = request(Op::kEnumMonitors);
  Exchange ex;
  if (!call_server(w, &ex, SERVER_ACCESS_ENUMERATE)) return FALSE;
  return enumerate<MonitorRecord>(ex, pMonitors, cbBuf, pcbNeeded, pcReturned,
                                  [&](auto& list, LPBYTE b, DWORD cb) { return pack_monitors(list, Level, b, cb); });
}

// Has two separate results. The return value tells whether the exchange worked; *pdwStatus tells
// what the monitor made of it. A caller has to check both, as run_port_ui does.
BOOL XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
              DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  if (!pcbOutputNeeded || !pdwStatus || (!pInputData && cbInputData)) return fail(ERROR_INVALID_PARAMETER);
  Writer w = request(Op::kXcvData);
  // Without an output buffer the capacity is sent as 0, whatever cbOutputData says.
  w.text(from_wide(pszDataName)).blob(pInputData, cbInputData).u32(pOutputData ? cbOutputData : 0);
  Exchange ex;
  if (!call(hXcv, w, &ex)) return FALSE;
  const DWORD status = ex.reader.u32();
  const DWORD needed = ex.reader.u32();
  std::vector<BYTE> output = ex.reader.blob();
  // Guards the copy below: the output must fit what the caller offered. With cbOutputData 16, a
  // 20-byte output is refused with ERROR_INVALID_DATA. With no buffer, any output at all is
  // refused. Needing more room is reported through `needed`, which need not equal the size of the
  // output.
  if (!ex.reader.ok() || (pOutputData ? output.size() > cbOutputData : !output.empty())) return fail(ERROR_INVALID_DATA);
  if (pOutputData && !output.empty()) std::memcpy(pOutputData, output.data(), output.size());
  *pcbOutputNeeded = needed;
  *pdwStatus = status;
  return TRUE;
}

// Returns the job id, with 0 standing for failure. The user and machine names are worked out in
// this process and sent along with the document name and datatype.
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo) {
  if (Level != 1) return fail(ERROR_INVALID_LEVEL), 0;
  if (!pDocInfo) return fail(ERROR_INVALID_PARAMETER), 0;
  const auto* info = reinterpret_cast<const DOC_INFO_1W*>(pDocInfo);
  Writer w = request(Op::kStartDoc);
  w.text(from_wide(info->pDocName)).text(from_wide(info->pDatatype)).text(user_name()).text(machine_name());
  Exchange ex;
  if (!call(hPrinter, w, &ex)) return 0;
  const DWORD id = ex.reader.u32();
  if (!ex.reader.ok()) return fail(ERROR_INVALID_DATA), 0;
  return id;
}

// Page boundaries send no request; these two calls only check the handle.
BOOL StartPagePrinter(HANDLE hPrinter) { return from_handle(hPrinter) ? TRUE : fail(ERROR_INVALID_HANDLE); }
BOOL EndPagePrinter(HANDLE hPrinter) { return from_handle(hPrinter) ? TRUE : fail(ERROR_INVALID_HANDLE); }

BOOL WritePrinter(HANDLE hPrinter, const void* pBuf, DWORD cbBuf, LPDWORD pcWritten) {
  // As in SetPrinterDataW, a null buffer passes only with a zero count. *pcWritten is cleared
  // next, so a request that fails reports nothing written.
  if (!pcWritten || (!pBuf && cbBuf)) return fail(ERROR_INVALID_PARAMETER);
  *pcWritten = 0;
  Writer w = request(Op::kWrite);
  w.blob(pBuf, cbBuf);
  Exchange ex;
  if (!call(hPrinter, w, &ex)) return FALSE;
  *pcWritten = ex.reader.u32();
  return ex.reader.ok() ? TRUE : fail(ERROR_INVALID_DATA);
}

BOOL EndDocPrinter(HANDLE hPrinter) {
  Writer w = request(Op::kEndDoc);
  return simple(hPrinter, w);
}

BOOL AbortPrinter(HANDLE hPrinter) {
  Writer w = request(Op::kAbort);
  return simple(hPrinter, w);
}

BOOL GetJobOutcome(HANDLE hPrinter, DWORD JobId, JobOutcome* outcome) {
  if (!outcome) return fail(ERROR_INVALID_PARAMETER);
  Writer w = request(Op::kJobOutcome);
  w.u32(JobId);
  Exchange ex;
  if (!call(hPrinter, w, &ex)) return FALSE;
  // The fields are read straight into the caller's structure in reply order, and the reader is
  // checked only afterwards. When the call fails with ERROR_INVALID_DATA, the contents of *outcome
  // should not be used.
  outcome->result = static_cast<JobOutcome::Result>(ex.reader.u32());
  outcome->status_text = ex.reader.text();
  outcome->detail = ex.reader.text();
  return ex.reader.ok() ? TRUE : fail(ERROR_INVALID_DATA);
}

}  // namespace platform
