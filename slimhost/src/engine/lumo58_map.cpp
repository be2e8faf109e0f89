/*
 * Holds reply telegrams by handle: Add takes one over, Lookup lends it, Remove hands it to the
 * caller unfreed, and RemoveAll, which the destructor also runs, frees what is left.
 */
#include "engine/lumo58_map.h"

#include "tavo_tel_mgr.h"

CLumo58MapLongToTel::~CLumo58MapLongToTel() { RemoveAll(); }

DWORD CLumo58MapLongToTel::Add(CTavoTel* tel) {
  // The counter is raised before use and RemoveAll does not reset it, so handles given out earlier
  // are not reused after a clear.
  replies_[++counter_] = tel;
  return counter_;
}

CTavoTel* CLumo58MapLongToTel::Remove(DWORD handle) {
  const auto it = replies_.find(handle);
  if (it == replies_.end()) return nullptr;
  CTavoTel* tel = it->second;
  replies_.erase(it);
  return tel;
}

CTavoTel* CLumo58MapLongToTel::Lookup(DWORD handle) const {
  const auto it = replies_.find(handle);
  return it == replies_.end() ? nullptr : it->second;
}

void CLumo58MapLongToTel::RemoveAll() {
  for (auto& [handle, tel] : replies_) FreeTel(tel);
  replies_.clear();
}
