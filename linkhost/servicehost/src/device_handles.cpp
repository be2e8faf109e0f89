// The process-wide device-handle counter (see device_handles.h).
#include "servicehost/device_handles.h"

// Hands out device handles from one shared counter, with a set of open handles to skip those in
// use.
CDeviceHandles& DeviceHandles() {
  static CDeviceHandles handles;
  return handles;
}

LONG CDeviceHandles::Issue() {
  std::lock_guard guard(lock_);
  // One try per value: with 10000 open and next_ at 10000, the second try issues 0.
  for (LONG tried = 0; tried <= kMaxHandle; ++tried) {
    const LONG handle = next_;
    next_ = next_ >= kMaxHandle ? 0 : next_ + 1;
    if (open_.insert(handle).second) return handle;
  }
  return -1;
}

void CDeviceHandles::Release(LONG handle) {
  std::lock_guard guard(lock_);
  open_.erase(handle);
}

void CDeviceHandles::SetNext(LONG next) {
  std::lock_guard guard(lock_);
  next_ = next < 0 || next > kMaxHandle ? 0 : next;
}
