// The name registry: owned copies of client, device and queue names. Names are
// only ever added, one copy per different name, in set nodes that never move, so
// a handed-out pointer stays valid and unchanged until the registry goes; a lock
// serialises the look-up and the adding.
#include <mutex>

#include "tavo_tel_mgr.h"

const char* CTavoNameMgr::AddName(const char* text) {
  if (!text) return nullptr;
  return AddName(std::string(text));
}

const char* CTavoNameMgr::AddName(const std::string& text) {
  std::lock_guard guard(lock_);
  return names_.insert(text).first->c_str();
}

size_t CTavoNameMgr::GetCount() const {
  std::lock_guard guard(lock_);
  return names_.size();
}
