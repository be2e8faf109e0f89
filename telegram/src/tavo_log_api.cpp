// The C functions on the process's one error-log object.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "tavo_error_log.h"

namespace {

// The log object lives from TavoLogCreate to TavoLogDestroy. Callers on other
// threads may log while it is destroyed, so they hold a shared reference.
std::mutex g_logMutex;
std::shared_ptr<CTavoErrorLog> g_log;
// Counts the creations and destructions of the log object (under g_logMutex).
std::atomic<std::uint64_t> g_logGeneration{0};

// The log object, as this thread last took it. Every entry and every "would it be
// written?" asks for it, on every thread and many times a telegram, so each thread
// keeps its own reference and takes the process-wide lock only when the object was
// created or destroyed since; a shared lock and reference count taken each time
// made the threads of different clients wait for one another.
CTavoErrorLog* Current() {
  thread_local std::shared_ptr<CTavoErrorLog> held;
  thread_local std::uint64_t heldGeneration = ~std::uint64_t{0};
  if (g_logGeneration.load(std::memory_order_acquire) != heldGeneration) {
    std::lock_guard g(g_logMutex);
    held = g_log;
    heldGeneration = g_logGeneration.load(std::memory_order_relaxed);
  }
  return held.get();
}

}  // namespace

bool TavoLogCreate() {
  std::lock_guard g(g_logMutex);
  if (!g_log) {
    g_log = std::make_shared<CTavoErrorLog>();
    g_logGeneration.fetch_add(1, std::memory_order_release);
  }
  return true;
}

void TavoLogDestroy() {
  std::shared_ptr<CTavoErrorLog> log;
  {
    std::lock_guard g(g_logMutex);
    log.swap(g_log);
    if (log) g_logGeneration.fetch_add(1, std::memory_order_release);
  }
  if (log) log->Close();
}

CTavoErrorLog* TavoLogGet() { return Current(); }

bool TavoLogOpen(const char* baseName, int level, bool enabled, bool messageBoxes, const char* folder) {
  auto log = Current();
  return log && log->Open(baseName, level, enabled, messageBoxes, folder);
}

bool TavoLogClose() {
  auto log = Current();
  return log && log->Close();
}

bool TavoLog(const char* message, const char* sourceFile, int line, bool box, int linkNr, int level) {
  auto log = Current();
  if (!log) return false;
  log->Log(message, sourceFile, line, box, linkNr, level);
  return true;
}

bool TavoLogString(const std::string& message, const char* sourceFile, int line, bool box, int linkNr,
                   int level) {
  return TavoLog(message.c_str(), sourceFile, line, box, linkNr, level);
}

bool TavoLogShort(const char* message, int level) { return TavoLog(message, nullptr, -1, false, -1, level); }

bool TavoLogWrite(const char* text) {
  auto log = Current();
  return log && text && log->Write(text);
}

int TavoLogGetLevel() {
  auto log = Current();
  return log ? log->GetLevel() : -1;
}

bool TavoLogIsEnabled(int level) {
  auto log = Current();
  return log && log->IsEnabled(level);
}

void TavoLogSetShowError(bool flag) {
  if (auto log = Current()) log->SetShowError(flag);
}

bool TavoLogGetShowError() {
  auto log = Current();
  return log && log->GetShowError();
}

bool TavoLogSetVersion(const char* moduleFileName) {
  auto log = Current();
  if (!log) return false;
  log->SetVersion(moduleFileName);
  return true;
}
