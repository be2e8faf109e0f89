// A client handle's way to the spooler: in process when this process is the daemon
// (a monitor calling back), else one object of the daemon's class through the
// object layer. Either way one request goes in and its reply comes back.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform::spooler {

class Channel {
 public:
  virtual ~Channel() = default;
  // ERROR_SUCCESS and the reply, or the reason the request did not arrive.
  virtual DWORD call(std::string_view request, std::string* reply) = 0;
};

// A channel to the spooler; null with *error set when it cannot be reached
// (ERROR_ACCESS_DENIED for a peer the daemon refuses).
std::unique_ptr<Channel> connect_spooler(DWORD* error);

}  // namespace platform::spooler
