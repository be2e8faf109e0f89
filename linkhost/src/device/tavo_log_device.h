// The communication server's logging function. Every entry goes through the
// process's error log; an object that belongs to a device lends the entry that
// device's link address as its link number.
#pragma once
#include <string>

#include "platform/source_position.h"
#include "tavo_error_log.h"

// Implemented by the server's objects that log on behalf of a device (the
// device, its channels and links). The answer is the link address of the
// device's link settings, 0 when the device has none.
class CTavoLogSource {
 public:
  virtual ~CTavoLogSource() = default;
  virtual int GetLogLinkNumber() const = 0;
};

// One error-log entry at the caller's own source position: the link number is
// the object's link address, or -1 when no object is given.
inline bool TavoLogAt(const std::string &message, int level, bool box, const CTavoLogSource *object,
                      platform::SourcePosition where = platform::SourcePosition::current()) {
  return TavoLogAt(message, level, box, object ? object->GetLogLinkNumber() : -1, where);
}
