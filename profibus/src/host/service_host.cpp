// The card service's process (see service_host.h).
#include "host/service_host.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include "bookkeeping/card_channels.h"
#include "card/card_memory.h"
#include "card/vendor_binding.h"
#include "comdpr/com_dpr.h"
#include "config/registry_key.h"
#include "config/service_config.h"
#include "driver/dpr_driver.h"
#include "log/service_log.h"
#include "object/com_dpr_object.h"
#include "platform/files.h"
#include "platform/notifier.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "requests/tel_requests.h"
#include "servicehost/server_program.h"
#include "servicehost/server_registration.h"
#include "servicehost/service_module.h"
#include "workers/ser_workers.h"
#include "workers/tel_init.h"

namespace profibus {
namespace {

constexpr char kServiceName[] = "Profibus";
constexpr char kVersionCaption[] = "Orvanta Profibus-Dienst";
constexpr char kLogFileName[] = "profibus.log";
constexpr DWORD kServiceWaitHintMs = 2001;

std::unique_ptr<DmrServiceLogger> g_logger;
int g_started_cards = 0;

void MessageBoxText(const char* caption, const std::string& text) {
  platform::message_box(caption, text, platform::MB_OK);
}

std::string ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

// A log folder anyone may write to would let another user plant links where the
// privileged service creates, renames and deletes its files.
bool SafeLogFolder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return true;  // the logger reports what fails
  return (st.st_mode & S_IWOTH) == 0;
}

// A log that cannot be had is said once, where the service's operator looks: the
// event log for a service, standard error otherwise.
void ReportNoLog(const std::string& text) {
  if (TavoServiceModule().IsServiceMode()) {
    TavoServiceModule().LogEvent("%s", text.c_str());
  } else {
    std::fprintf(stderr, "%s: %s\n", kServiceName, text.c_str());
  }
}

// LogLevel 0 asks for no log file at all: no logger is made and nothing is logged.
void CreateLogger(const ServiceConfig& c) {
  if (c.log_level < 1) return;
  std::string folder = platform::to_native_path(c.logfile_path);
  // A native folder keeps the "\" the configuration adds to every path.
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  if (!SafeLogFolder(folder)) {
    ReportNoLog("log folder " + folder + " is writable by everyone; no log");
    return;
  }
  const std::string file = folder + "/" + kLogFileName;
  const int keep_old = static_cast<int>(c.keep_old & 0xFF);  // only the low byte counts
  g_logger = std::make_unique<DmrServiceLogger>(file, c.log_level, static_cast<int>(c.size), keep_old, "", true,
                                                true, static_cast<int>(c.zip_files));
  if (!g_logger->Open()) {
    const int error = errno;
    g_logger.reset();
    ReportNoLog("log file " + file + " cannot be opened (" + std::strerror(error) + "); no log");
    return;
  }
  g_logger->SetTag("STA");
  SetServiceLogger(g_logger.get());
  PbLog(1, "Begin Start Server ...");
  PbLog(3, "logStufe: %d, size: %d, old: %d, prio: %x", c.log_level, static_cast<int>(c.size), keep_old,
        static_cast<unsigned>(c.priority));
}

// The channels saved in the registry, set up again before any client comes.
void AutoInit(int card) {
  std::uint8_t device_nr = 1;
  for (int index = 0; index < 2; ++index) {
    // The saved set holds no role; the channel is set up as for a master (no
    // device is recorded at the start, so the role only has to pass the check).
    TYserviceSerParam ser{};
    ser.masterSlave = kMaster;
    if (SerParamsFromReg(card, index, &ser)) {
      PbError r;
      {
        std::lock_guard l(CardLock(card));
        r = ProfibusInitSer(card, device_nr, 1, 0, &ser);
      }
      if (r == kOk)
        PbLog(4, "[%d]Auto-Init Ser: OK", card);
      else
        PbLog(3, "[%d]Auto-Init Ser: error %d", card, r);
      continue;
    }
    TYserviceTelParam tel{};
    if (index == 0 && TelParamFromReg(card, &tel, &device_nr)) {
      PbError r;
      {
        std::lock_guard l(CardLock(card));
        r = ProfibusInitTel(card, device_nr, 0, tel, 0);
      }
      if (r == kOk)
        PbLog(4, "[%d]Auto-Init Tel: OK", card);
      else
        PbLog(3, "[%d]Auto-Init Tel1: error %d", card, r);
    }
  }
}

// The log line of a service control request.
const char* ServiceControlText(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP: return "SERVICE_CONTROL_STOP";
    case SERVICE_CONTROL_PAUSE: return "SERVICE_CONTROL_PAUSE";
    case SERVICE_CONTROL_CONTINUE: return "SERVICE_CONTROL_CONTINUE";
    case SERVICE_CONTROL_INTERROGATE: return "SERVICE_CONTROL_INTERROGATE";
    case SERVICE_CONTROL_SHUTDOWN: return "SERVICE_CONTROL_SHUTDOWN";
    default: return "         Fehlerhafte Dienstanforderung";
  }
}

// The short options act without a word; the long ones say first what they do.
enum class Option { kNone, kVersion, kUnreg, kUnregShort, kReg, kRegShort, kService, kServiceShort };

// The first '-' or '/' whose rest of the line is an option decides.
Option FindOption(const std::string& line) {
  static const struct {
    const char* name;
    Option option;
  } kOptions[] = {{"Version", Option::kVersion},   {"UnregServer", Option::kUnreg},
                  {"u", Option::kUnregShort},        {"RegServer", Option::kReg},
                  {"r", Option::kRegShort},          {"Service", Option::kService},
                  {"s", Option::kServiceShort}};
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '-' && line[i] != '/') continue;
    const std::string_view rest = std::string_view(line).substr(i + 1);
    for (const auto& o : kOptions)
      if (platform::equals_nocase(rest, o.name)) return o.option;
  }
  return Option::kNone;
}

}  // namespace

const CServerIdentity& ProfibusIdentity() {
  static const CServerIdentity identity{
      kServiceName, "Orvanta-Profibus", "Profibus.EXE", "Profibus.ComDpr.1", "Profibus.ComDpr", "ComDpr Class",
      "Profibus 1.0 Typbibliothek", "-Service", APPID_ComDpr, CLSID_ComDpr, LIBID_PROFIBUSLib,
      [](platform::ComModule* module) {
        return platform::ComPtr<IClassFactory>(new platform::ClassFactory<CComDpr>(module));
      },
      // A local server of this machine only: no firewall rule; it runs as the
      // service manager or the object layer starts it (no RunAs).
      false, ""};
  return identity;
}

std::string VendorLibraryPath() {
  std::string path;
  if (CRegistryKey(HKEY_LOCAL_MACHINE).ReadString(kConfigKey, "VendorLibrary", &path) && !path.empty()) return path;
  return ProgramFolder() + "/libProfibus.so";
}

void StartServer() {
  const ServiceConfig c = ReadServiceConfig();
  // First, so that every thread started from here on runs in the class (best
  // effort: a raise needs the privilege to).
  platform::set_priority_class(c.priority);
  DprResetHandleCount();
  CreateLogger(c);
  ChannelsResetAll();
  ClearSavedTelParams();
  ClearSavedSerParams();
  ChannelsConfigure(c.cards, c.tasks);
  TelInstallSpontLookup();
  g_started_cards = ConfiguredCards();
  for (int card = 0; card < g_started_cards; ++card) {
    const bool reset_when_free = ResetBusWhenFree(card);
    const int probe = Vendor().init(card);
    if (probe != 0) {
      PbLog(1, "[%d]startfkt: NTMemInit failed: error %d", card, probe);
      continue;
    }
    Vendor().exit(card);
    DprTaskRecord task{c.tasks, 0, 0};
    const PbError r = DprStartCard(task, card);
    if (r == kOk)
      PbLog(3, "[%d]startfkt: DprFindCard OK", card);
    else
      PbLog(1, "[%d]startfkt: DprFindCard error %d", card, r);
    if (reset_when_free) {
      PbLog(1, "[%d]No Auto-Init", card);
      continue;
    }
    AutoInit(card);
  }
}

void StopServer(bool reset) {
  for (int card = 0; card < g_started_cards; ++card)
    if (DprCardRunning(card)) DprCloseCard(card, reset);
  g_started_cards = 0;
  if (reset) PbLog(1, "         Service Stopped");
  SetServiceLogger(nullptr);
  g_logger.reset();
}

namespace {

// Registration's defaults, with the log folder made where it is missing (the
// installation folder a registration outside the machine root names).
void WriteLogConfig() {
  const std::string folder = ConfigCurrentDirectory();
  WriteConfigDefaults(folder);
  platform::create_directories(folder);
}

}  // namespace

CServerRunHooks ProfibusRunHooks() {
  // A service closes and resets its cards at its stop, before it reports
  // stopped; a local server that ends with its last client stops the cards'
  // threads and leaves the bus as is. Started from a console with the service
  // registered, the program serves as a local server. A shutdown of the machine
  // is only logged.
  CServerRunHooks hooks;
  hooks.stopping = [] { StopServer(TavoServiceModule().IsServiceMode()); };
  hooks.control = [](DWORD control) { PbLog(1, "%s", ServiceControlText(control)); };
  hooks.serving = [](bool asService) {
    PbLog(1, asService ? "         Service Started" : "         Started As Server");
  };
  hooks.localServerWithoutManager = true;
  hooks.waitHintMs = kServiceWaitHintMs;
  hooks.stopOnShutdown = false;
  hooks.handlerNotInstalled = [] { PbLog(1, "    Handler Not Installed"); };
  // The class cannot be served: three tones, and the program runs on.
  hooks.notServed = [](HRESULT) {
    platform::beep(200, 300);
    platform::beep(300, 300);
    platform::beep(200, 300);
  };
  return hooks;
}

int ProfibusMain(const std::string& commandLine) {
  const Option option = FindOption(commandLine);
  if (option == Option::kVersion) {
    char text[128];
    std::snprintf(text, sizeof text, "%s V%d.%.2d\nDatum: %s Build-ID %.4d", kVersionCaption, 2, 7, "12.12.2003", 38);
    MessageBoxText(kVersionCaption, text);
    return 0;
  }
  if (DprLoadLibrary(VendorLibraryPath()) != 0) {
    std::fprintf(stderr, "%s: the card library %s cannot be bound\n", kServiceName, VendorLibraryPath().c_str());
    return 1;
  }
  Vendor().konstruktor();
  switch (option) {
    case Option::kUnreg:
      MessageBoxText("_tWinMain", "UnregServer");
      [[fallthrough]];
    case Option::kUnregShort: {
      const int r = RunServerProgram(ProfibusIdentity(), "x -UnregServer", nullptr, nullptr);
      DeleteConfig();
      return r;
    }
    case Option::kReg:
      MessageBoxText("_tWinMain", "Reg as local Server");
      [[fallthrough]];
    case Option::kRegShort: {
      const int r = RunServerProgram(ProfibusIdentity(), "x -RegServer", nullptr, nullptr);
      WriteLogConfig();
      return r;
    }
    case Option::kService:
      MessageBoxText("_tWinMain", "Reg as Service");
      [[fallthrough]];
    case Option::kServiceShort:
      // Registering as a service starts it at once: its configuration must be
      // complete before it reads it.
      WriteLogConfig();
      return RunServerProgram(ProfibusIdentity(), "x -Service", nullptr, nullptr);
    default:
      break;
  }
  {
    // Not registered: the vendor library is torn down again and the registry's
    // answer is the exit code.
    platform::RegKey appId;
    const LONG rc = OpenServerAppIdKey(ProfibusIdentity(), KEY_READ, &appId);
    if (rc != ERROR_SUCCESS) {
      Vendor().dekonstruktor();
      return rc;
    }
  }
  return RunServerProgram(ProfibusIdentity(), "x", [] { StartServer(); }, ProfibusRunHooks());
}

}  // namespace profibus
