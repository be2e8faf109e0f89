// The card access entry points (see cardlink.h).
//
// The vendor library is loaded by an absolute path, never by a bare name that the
// library search path would resolve: ORVANTA_PROFIBUS_LIBRARY when it names an
// absolute path, else "libProfibus.so" beside this library. Every entry point
// looks its vendor function up afresh; nothing is cached between calls.
#include "cardlink/cardlink.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdlib>
#include <string>

#include "profibus_vendor/vendor_api.h"

#define CARDLINK_EXPORT __attribute__((visibility("default")))

namespace {

void* g_library = nullptr;  // the loaded vendor library, one per process
bool g_nt_family = true;
unsigned char g_isr_buffer[8192];

std::string vendor_path() {
  const char* env = std::getenv("ORVANTA_PROFIBUS_LIBRARY");
  if (env && env[0] == '/') return env;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&NTMemInit), &info) && info.dli_fname && info.dli_fname[0] == '/') {
    std::string self = info.dli_fname;
    return self.substr(0, self.rfind('/') + 1) + "libProfibus.so";
  }
  return {};
}

template <typename F>
F find(const char* name) {
  return g_library ? reinterpret_cast<F>(dlsym(g_library, name)) : nullptr;
}

}  // namespace

extern "C" {

CARDLINK_EXPORT std::uint16_t NTMemInit() {
  if (!g_library) {
    if (!g_nt_family) {
      errno = 0;  // the thread's last error cleared
      return 1;
    }
    std::string path = vendor_path();
    if (path.empty() || !(g_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))) return 1;
  }
  auto konstruktor = find<pbvendor::PfnKonstruktor>("MYNTMemKonstruktor");
  if (!konstruktor) return 1;
  konstruktor();
  auto init = find<pbvendor::PfnMemInit>("MYNTMemInit");
  if (!init) return 1;
  return init(0) ? 1 : 0;
}

CARDLINK_EXPORT std::uint16_t NTMemPut(std::uint32_t offset, const void* buffer, std::uint32_t len) {
  auto put = find<pbvendor::PfnMemPut>("MYNTMemPut");
  if (!put) return 2;
  return put(offset, buffer, len & 0xFFFF, 0) ? 2 : 0;
}

CARDLINK_EXPORT std::uint16_t NTMemGet(std::uint32_t offset, void* buffer, std::uint32_t len) {
  auto get = find<pbvendor::PfnMemGet>("MYNTMemGet");
  if (!get) return 3;
  return get(offset, buffer, len & 0xFFFF, 0) ? 3 : 0;
}

CARDLINK_EXPORT std::uint16_t NTMemExit() {
  if (!g_library) return 4;
  std::uint16_t result = 4;
  if (auto exit = find<pbvendor::PfnMemExit>("MYNTMemExit")) result = exit(0) ? 4 : 0;
  auto dekonstruktor = find<pbvendor::PfnDeKonstruktor>("MYNTMemDeKonstruktor");
  if (!dekonstruktor) return 4;  // the library stays loaded
  dekonstruktor();
  dlclose(g_library);
  g_library = nullptr;
  return result;
}

CARDLINK_EXPORT std::uint16_t NTIsrInit(std::uint32_t first, std::uint32_t second) {
  auto read_repeated = find<pbvendor::PfnReadRepeated>("MYNTMemReadRepeated");
  if (!read_repeated) return 7;
  std::uint32_t scratch = 0;
  return read_repeated(first, static_cast<std::uint16_t>(second), &scratch, g_isr_buffer, 0) ? 7 : 0;
}

CARDLINK_EXPORT std::uint16_t NTIsrExit() {
  auto terminate = find<pbvendor::PfnTerminateReadRepeated>("MYNTMemTerminateReadRepeated");
  if (!terminate) return 8;
  return terminate(0) ? 8 : 0;
}

CARDLINK_EXPORT std::uint16_t NTMemRead(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  auto read = find<pbvendor::PfnMemRead>("MYNTMemRead");
  if (!read) return 3;
  return read(a, b, c, d, 0) ? 3 : 0;
}

CARDLINK_EXPORT void CardlinkSetNtFamily(int nt_family) { g_nt_family = nt_family != 0; }

CARDLINK_EXPORT const char* CardlinkVersion() {
  return "Cardlink 2.0.0.0 (Cardlink.DLL) - DLL zur Ansteuerung der PCI-ProfibusKarte (Eine Karte ansteuerbar)";
}

}  // extern "C"
