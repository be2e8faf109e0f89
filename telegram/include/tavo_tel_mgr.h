// The telegram pool and the name registry: the process-wide owner of all
// telegrams and of the names (client, device, queue) that telegrams point to.
//
// TavoTelMgrInit starts the name registry, the error log object and the pool, in
// this order, on its first call, and counts calls; TavoTelMgrExit stops them in the
// reverse order when the count drops to 0. A telegram is created and freed only
// through the pool, which registers every live telegram and reports, when it is
// stopped, those never freed (they are left alone). Both may be used from any
// thread; the pool's registry and the name registry each have a lock.
#pragma once
#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

#include "platform/wintypes.h"
#include "tavo_sync.h"
#include "tavo_tel.h"

class CTavoTelMgr {
 public:
  CTavoTelMgr() = default;
  CTavoTelMgr(const CTavoTelMgr&) = delete;
  CTavoTelMgr& operator=(const CTavoTelMgr&) = delete;
  // Reports the telegrams still registered ("Remaining telegrams:" and one
  // telegram entry each) and leaves them as they are.
  virtual ~CTavoTelMgr();

  // A new registered telegram with a buffer of dataSize + 4 bytes and the given
  // names and address word; null when memory runs out or the size does not fit.
  CTavoTel* CreateTel(const char* clientName, const char* deviceName, WORD addressWord, WORD dataSize);
  // Unregisters the telegram (an unregistered one removes nothing), gives its
  // buffer back and deletes it. Null is ignored.
  void FreeTel(CTavoTel* tel);

  // How text operands escape bytes: 1 (the default) and 2 escape, others do not.
  int GetEscapeMode() const { return escapeMode_; }
  void SetEscapeMode(int mode) { escapeMode_ = mode; }

  // Telegrams created and not yet freed.
  size_t GetCount() const;
  bool IsRegistered(const CTavoTel* tel) const;

 private:
  mutable CTavoCriticalSection lock_;  // guards registry_
  std::set<CTavoTel*, std::less<>> registry_;  // ordered by address
  std::atomic<int> escapeMode_{1};
};

// Names that telegrams and queues point to. AddName finds a stored name before it
// stores a new copy, so each different name is stored once; a stored name stays
// valid and unchanged until the registry is deleted. AddName may be called from
// any thread.
class CTavoNameMgr {
 public:
  CTavoNameMgr() = default;
  CTavoNameMgr(const CTavoNameMgr&) = delete;
  CTavoNameMgr& operator=(const CTavoNameMgr&) = delete;
  virtual ~CTavoNameMgr() = default;

  // Answers the stored copy of `text`, storing one first when the name is new;
  // null for a null text. Equal names share one copy, so the registry grows only
  // with the number of different names, never with the number of opens.
  const char* AddName(const char* text);
  const char* AddName(const std::string& text);
  // The number of different names stored.
  size_t GetCount() const;

 private:
  mutable std::mutex lock_;
  std::unordered_set<std::string> names_;  // node based: a stored name never moves
};

// ---- The C interface ------------------------------------------------------------

// The first call creates the name registry, the error log object and the pool;
// every call adds one reference.
void TavoTelMgrInit();
// Drops one reference (never below 0); when none is left deletes the pool, the
// error log object and the name registry. Without a pool it does nothing.
void TavoTelMgrExit();
// The pool; null before the first start and after the last stop.
CTavoTelMgr* TavoTelMgrGet();

// A new telegram from the pool (see CTavoTelMgr::CreateTel); null without a pool.
CTavoTel* CreateTel(const char* clientName, const char* deviceName, WORD addressWord, WORD dataSize);
CTavoTel* TavoCreateTel(WORD addressWord, WORD dataSize);
// Frees a telegram from CreateTel; without a pool the telegram is still deleted.
void FreeTel(CTavoTel* tel);
void TavoFreeTel(CTavoTel* tel);

// Allocates record->size zeroed bytes: pointer set, length 0. 0, or 202 (pointer
// null, after the DEBUG entry "Fehler bei Speicheranforderung") when memory runs out.
int AllocData(TavoBuffer* record);
// Frees the bytes of a record from AllocData or AllocTelText: pointer null, size
// and length 0.
void FreeTelText(TavoBuffer* record);

// Creates the name registry when there is none; answers it.
CTavoNameMgr* TavoNameMgrCreate();
CTavoNameMgr* TavoNameMgrGet();
