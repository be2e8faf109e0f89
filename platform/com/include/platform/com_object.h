// Helpers for implementing objects: the reference count and QueryInterface
// (ComObject), the module lock count of a server (ComModule), and a class factory
// that makes one new object per CreateInstance (ClassFactory).
//
// Reference counts change atomically; an object may be used from many threads.
#pragma once
#include <atomic>
#include <new>
#include <tuple>

#include "platform/unknown.h"

namespace platform {

// The lock count of a server module: every live object and every LockServer(TRUE)
// holds one lock. A server that must end with its last lock overrides Unlock().
class ComModule {
 public:
  virtual ~ComModule() = default;
  virtual LONG Lock() { return ++lock_count_; }
  virtual LONG Unlock() { return --lock_count_; }
  // A lock for a new object, or false when the server has begun to end (its last
  // lock went and it quits): the object is then not made, and the client's
  // activation starts a new server instead of reaching one that is going.
  virtual bool TryLock() {
    Lock();
    return true;
  }
  LONG GetLockCount() const { return lock_count_.load(); }

 protected:
  std::atomic<LONG> lock_count_{0};
};

// IUnknown for an object implementing the interfaces Is...: QueryInterface answers
// IUnknown and each of Is (QueryOther() may add more, e.g. a base interface). The
// object starts with a count of 0 and deletes itself when Release() reaches 0.
template <class... Is>
class ComObject : public Is... {
  static_assert(sizeof...(Is) > 0, "an object implements at least one interface");
  using First = std::tuple_element_t<0, std::tuple<Is...>>;

 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      (void)((riid == iid_of<Is>() ? (*object = static_cast<Is*>(this), true) : false) || ...);
    }
    if (!*object) {
      HRESULT hr = QueryOther(riid, object);
      if (FAILED(hr) || !*object) return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    LONG n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

 protected:
  virtual ~ComObject() = default;
  // Further interfaces: set *object (without AddRef) and answer S_OK.
  virtual HRESULT QueryOther(REFIID, void**) { return E_NOINTERFACE; }

 private:
  std::atomic<LONG> refs_{0};
};

// One lock of `module` (none for null) for the lifetime of the holder.
class ModuleLock {
 public:
  explicit ModuleLock(ComModule* module) : module_(module) {
    if (module_) module_->Lock();
  }
  ~ModuleLock() {
    if (module_) module_->Unlock();
  }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

 private:
  ComModule* const module_;
};

// Holds one lock of `module` for the lifetime of an object of class T. The lock is
// a base placed before T, so it is taken before T is built and given back only
// after T and its members are gone: a server whose count drops to 0 never quits
// while an object is still tearing down.
template <class T>
class ModuleLocked final : private ModuleLock, public T {
 public:
  explicit ModuleLocked(ComModule* module) : ModuleLock(module) {}
};

// A class factory making a new T for every CreateInstance; each object holds a lock
// of `module` while it lives. Aggregation is refused.
template <class T>
class ClassFactory : public ComObject<IClassFactory> {
 public:
  explicit ClassFactory(ComModule* module = nullptr) : module_(module) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (module_ && !module_->TryLock()) return CO_E_SERVER_STOPPING;
    // The object takes a lock of its own; the one taken above is given back after.
    auto* obj = new (std::nothrow) ModuleLocked<T>(module_);
    if (module_) module_->Unlock();
    if (!obj) return E_OUTOFMEMORY;
    obj->AddRef();
    HRESULT hr = obj->QueryInterface(riid, object);
    obj->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (module_) {
      if (lock) {
        module_->Lock();
      } else {
        module_->Unlock();
      }
    }
    return S_OK;
  }

 private:
  ComModule* module_;
};

}  // namespace platform
