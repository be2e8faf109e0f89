// The reply map of one engine: receive handle -> reply telegram. Handles count up
// from 1 without wrapping. The map owns the replies filed in it and frees what is
// left when it goes. No lock: the device serialises the calls that reach it.
#pragma once
#include <map>

#include "platform/wintypes.h"
#include "tavo_tel.h"

class CLumo58MapLongToTel {
 public:
  CLumo58MapLongToTel() = default;
  virtual ~CLumo58MapLongToTel();
  CLumo58MapLongToTel(const CLumo58MapLongToTel&) = delete;
  CLumo58MapLongToTel& operator=(const CLumo58MapLongToTel&) = delete;

  // Files `tel` (owned from now on) under the next handle and answers it.
  DWORD Add(CTavoTel* tel);
  // Takes the reply out of the map (the caller owns it); null when unknown.
  CTavoTel* Remove(DWORD handle);
  CTavoTel* Lookup(DWORD handle) const;
  size_t GetCount() const { return replies_.size(); }
  // Frees every reply filed.
  void RemoveAll();

 private:
  std::map<DWORD, CTavoTel*> replies_;
  DWORD counter_ = 0;
};
