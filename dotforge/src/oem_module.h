// The module-wide counters of the plug-in: live plug-in objects and server locks.
// The module may be unloaded when both are 0.
#pragma once
#include <atomic>

#include "platform/wintypes.h"

namespace dotforge {

class OemModule {
 public:
  static OemModule& instance();

  void object_created() { ++objects_; }
  void object_destroyed() { --objects_; }
  void lock() { ++locks_; }
  void unlock() { --locks_; }
  bool unused() const { return objects_.load() == 0 && locks_.load() == 0; }

 private:
  std::atomic<LONG> objects_{0};
  std::atomic<LONG> locks_{0};
};

}  // namespace dotforge
