// Ordered keyed maps of the servers: device handles, receive handles and names to
// objects. Each holds an ordered map, one iteration position and (optionally) a
// re-entrant lock that every operation takes for its whole run; Lock/Unlock let a
// caller hold it across several operations, e.g. a whole iteration. The maps own
// neither keys' objects nor values.
//
// SetAt only inserts: a key already present keeps its old value. The iteration
// position is shared by all users of a map, so iterate under Lock. A position that
// was never set, or set before the map changed, is invalid: GetNextAssoc then
// answers more = false and leaves key and value untouched.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/wintypes.h"
#include "tavo_sync.h"

template <class Key>
class CTavoKeyedMap {
 public:
  explicit CTavoKeyedMap(bool withLock) {
    if (withLock) lock_ = std::make_unique<CTavoCriticalSection>();
  }
  CTavoKeyedMap(const CTavoKeyedMap&) = delete;
  CTavoKeyedMap& operator=(const CTavoKeyedMap&) = delete;
  virtual ~CTavoKeyedMap() = default;

  void SetAt(const Key& key, void* value) {
    Guard g(*this);
    if (map_.emplace(key, value).second) ++changes_;
  }
  bool Lookup(const Key& key, void*& value) const {
    Guard g(*this);
    auto it = map_.find(key);
    if (it == map_.end()) return false;
    value = it->second;
    return true;
  }
  bool RemoveKey(const Key& key) {
    Guard g(*this);
    if (map_.erase(key) == 0) return false;
    ++changes_;
    return true;
  }
  void RemoveAll() {
    Guard g(*this);
    map_.clear();
    ++changes_;
  }
  bool GetStartPosition() {
    Guard g(*this);
    if (map_.empty()) return false;
    position_ = map_.begin();
    positionChanges_ = changes_;
    positionValid_ = true;
    return true;
  }
  void GetNextAssoc(bool& more, Key& key, void*& value) {
    Guard g(*this);
    if (!positionValid_ || positionChanges_ != changes_ || position_ == map_.end()) {
      more = false;
      return;
    }
    key = position_->first;
    value = position_->second;
    ++position_;
    more = position_ != map_.end();
  }
  std::size_t GetCount() const {
    Guard g(*this);
    return map_.size();
  }
  void Lock() const {
    if (lock_) lock_->Enter();
  }
  void Unlock() const {
    if (lock_) lock_->Leave();
  }

 protected:
  struct Guard {
    explicit Guard(const CTavoKeyedMap& m) : m_(m) { m_.Lock(); }
    ~Guard() { m_.Unlock(); }
    const CTavoKeyedMap& m_;
  };
  const void* StoredValue(const Key& key, bool& found) const {
    auto it = map_.find(key);
    found = it != map_.end();
    return found ? it->second : nullptr;
  }

 private:
  std::unique_ptr<CTavoCriticalSection> lock_;
  std::map<Key, void*> map_;
  typename std::map<Key, void*>::iterator position_{};
  bool positionValid_ = false;
  std::uint64_t changes_ = 0;
  std::uint64_t positionChanges_ = 0;
};

// Device handle to a client's view of a device.
class CDeviceMap : public CTavoKeyedMap<DWORD> {
 public:
  CDeviceMap() : CTavoKeyedMap(true) {}
};

// Handle to its owner.
class CTavoHandleMgr : public CTavoKeyedMap<DWORD> {
 public:
  CTavoHandleMgr() : CTavoKeyedMap(true) {}
  // True when the handle is in the map and `owner` is null or the stored owner.
  bool IsValidHandle(DWORD handle, const void* owner) const {
    Guard g(*this);
    bool found = false;
    const void* stored = StoredValue(handle, found);
    return found && (owner == nullptr || owner == stored);
  }
};

// Name (compared byte by byte, case-sensitive) to an untyped pointer. Constructed
// with lockFlag 0 it has no lock and is used by one thread at a time.
class CTavoMapStringToPtr : public CTavoKeyedMap<std::string> {
 public:
  explicit CTavoMapStringToPtr(int lockFlag = 1) : CTavoKeyedMap(lockFlag == 1) {}
};
