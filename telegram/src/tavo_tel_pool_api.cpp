// The C interface of the pool: starting and stopping the pool, the name registry
// and the error log object together, and the telegram functions that go through
// the one pool of the process.
//
// Start and stop are serialised by a mutex, though the programs call them only
// from their start-up and shutdown code.
#include <atomic>
#include <mutex>

#include "tavo_error_log.h"
#include "tavo_tel_mgr.h"

namespace {

std::mutex& StartStopLock() {
  static std::mutex lock;
  return lock;
}

std::atomic<CTavoTelMgr*> g_pool{nullptr};
std::atomic<CTavoNameMgr*> g_names{nullptr};
int g_references = 0;  // guarded by StartStopLock()

}  // namespace

void TavoTelMgrInit() {
  std::lock_guard guard(StartStopLock());
  if (!g_pool.load()) {
    TavoNameMgrCreate();
    TavoLogCreate();
    g_pool = new CTavoTelMgr;
  }
  ++g_references;
}

void TavoTelMgrExit() {
  std::lock_guard guard(StartStopLock());
  CTavoTelMgr* pool = g_pool.load();
  if (!pool) return;
  if (g_references > 0) --g_references;
  if (g_references > 0) return;
  // The pool reports leftover telegrams through the log, so it goes first.
  delete pool;
  g_pool = nullptr;
  TavoLogDestroy();
  delete g_names.exchange(nullptr);
}

CTavoTelMgr* TavoTelMgrGet() { return g_pool.load(); }

CTavoTel* CreateTel(const char* clientName, const char* deviceName, WORD addressWord, WORD dataSize) {
  CTavoTelMgr* pool = g_pool.load();
  return pool ? pool->CreateTel(clientName, deviceName, addressWord, dataSize) : nullptr;
}

CTavoTel* TavoCreateTel(WORD addressWord, WORD dataSize) {
  return CreateTel(nullptr, nullptr, addressWord, dataSize);
}

void FreeTel(CTavoTel* tel) {
  if (CTavoTelMgr* pool = g_pool.load()) {
    pool->FreeTel(tel);
  } else if (tel) {
    tel->FreeBuffer();
    delete tel;
  }
}

void TavoFreeTel(CTavoTel* tel) { FreeTel(tel); }

CTavoNameMgr* TavoNameMgrCreate() {
  CTavoNameMgr* names = g_names.load();
  if (names) return names;
  auto* fresh = new CTavoNameMgr;
  if (g_names.compare_exchange_strong(names, fresh)) return fresh;
  delete fresh;  // another thread was first
  return names;
}

CTavoNameMgr* TavoNameMgrGet() { return g_names.load(); }
