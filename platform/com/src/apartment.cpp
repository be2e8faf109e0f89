// Apartment bookkeeping: a per-thread join count and mode, and the process's count
// of multithreaded joins.
#include "platform/apartment.h"

#include <atomic>
#include <cstdlib>
#include <string>

namespace platform {
namespace {

thread_local int t_joins = 0;
thread_local DWORD t_mode = COINIT_MULTITHREADED;
std::atomic<int> g_mta_joins{0};
std::atomic<HRESULT> g_forced_failure{S_OK};
std::atomic<bool> g_security_set{false};

HRESULT forced_failure() {
  HRESULT hr = g_forced_failure.load();
  if (hr != S_OK) return hr;
  if (const char* env = std::getenv("ORVANTA_COINIT_FAIL"); env && *env) {
    char* end = nullptr;
    unsigned long v = std::strtoul(env, &end, 16);
    if (end && *end == '\0' && v != 0) return static_cast<HRESULT>(static_cast<std::uint32_t>(v));
  }
  return S_OK;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD coinit) {
  HRESULT fail = forced_failure();
  if (FAILED(fail)) return fail;
  DWORD mode = (coinit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  if (t_joins > 0) {
    if (mode != t_mode) return RPC_E_CHANGED_MODE;
    ++t_joins;
    return S_FALSE;
  }
  t_mode = mode;
  t_joins = 1;
  ++g_mta_joins;  // both modes count: calls are served on worker threads either way
  return S_OK;
}

void CoUninitialize() {
  if (t_joins == 0) return;
  if (--t_joins == 0) --g_mta_joins;
}

HRESULT CoInitializeSecurity(void*, LONG, void*, void*, DWORD, DWORD, void*, DWORD, void*) {
  if (g_security_set.exchange(true)) return RPC_E_TOO_LATE;
  return S_OK;
}

namespace com {

void set_initialize_failure(HRESULT hr) { g_forced_failure = hr; }

bool apartment_usable() { return t_joins > 0 || g_mta_joins.load() > 0; }

}  // namespace com
}  // namespace platform
