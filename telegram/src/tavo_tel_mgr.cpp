// The telegram pool: creating, registering and freeing telegrams, the report of
// telegrams never freed, and the buffer-record allocation shared with the hex text.
#include "tavo_tel_mgr.h"

#include <mutex>
#include <new>

#include "tavo_tel_converter.h"
#include "tel_log.h"

// Creates telegrams, keeps their addresses in a lock-guarded set and deletes them when they are
// freed. A telegram enters the set only once its buffer and fields are ready, and leaves it before
// it is deleted. The destructor logs what is left without deleting it, so the log must still exist
// then. The record functions at the end supply and release the telegram buffers too.
CTavoTelMgr::~CTavoTelMgr() {
  std::lock_guard guard(lock_);
  if (registry_.empty()) return;
  TAVO_TEL_ERROR("CTavoTelMgr::~CTavoTelMgr(): Remaining telegrams:");
  for (const CTavoTel* tel : registry_) TavoLogTel(tel);
}

CTavoTel* CTavoTelMgr::CreateTel(const char* clientName, const char* deviceName, WORD addressWord,
                                 WORD dataSize) {
  CTavoTel* tel = new (std::nothrow) CTavoTel;
  if (!tel) {
    TAVO_TEL_DEBUG("Fehler bei Speicheranforderung");
    return nullptr;
  }
  if (tel->AllocBuffer(dataSize) != 0) {
    delete tel;
    return nullptr;
  }
  // The name pointers are stored as given, so the names have to outlive the telegram.
  tel->clientName = clientName;
  tel->deviceName = deviceName;
  tel->addressWord = addressWord;
  tel->eventCode = 0;
  try {
    std::lock_guard guard(lock_);
    registry_.insert(tel);
  } catch (const std::bad_alloc&) {
    // Adding to the set can run out of memory; the telegram is deleted here so that it does not
    // leak.
    TAVO_TEL_DEBUG("Fehler bei Speicheranforderung");
    delete tel;
    return nullptr;
  }
  return tel;
}

void CTavoTelMgr::FreeTel(CTavoTel* tel) {
  if (!tel) return;
  {
    std::lock_guard guard(lock_);
    // A telegram missing from the set is still deleted below.
    registry_.erase(tel);
  }
  tel->FreeBuffer();
  delete tel;
}

size_t CTavoTelMgr::GetCount() const {
  std::lock_guard guard(lock_);
  return registry_.size();
}

bool CTavoTelMgr::IsRegistered(const CTavoTel* tel) const {
  std::lock_guard guard(lock_);
  return registry_.count(tel) != 0;
}

// ---- Buffer records ----------------------------------------------------------------

int AllocData(TavoBuffer* record) {
  if (!record) return TAVO_ERR_ALLOC;
  record->length = 0;
  record->data = new (std::nothrow) BYTE[record->size]();
  if (!record->data) {
    TAVO_TEL_DEBUG("Fehler bei Speicheranforderung");
    return TAVO_ERR_ALLOC;
  }
  return 0;
}

void FreeTelText(TavoBuffer* record) {
  if (!record) return;
  delete[] record->data;
  // Clearing the pointer makes a repeated call harmless, as when FreeTel empties the buffer and
  // the telegram's destructor does so again.
  record->data = nullptr;
  record->size = 0;
  record->length = 0;
}
