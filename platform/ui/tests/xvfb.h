// A private X server for one test program: Xvfb on the first free display
// number, DISPLAY pointed at it, stopped when the object goes.
#pragma once
#include <memory>
#include <string>

#include "platform/process.h"

namespace uitest {

class Xvfb {
 public:
  // Empty when the Xvfb binary is missing; `error` tells why otherwise. `screen`
  // is the screen's size and depth (a tall dialog needs more than the default).
  static std::unique_ptr<Xvfb> start(std::string& error, const std::string& screen = "1024x768x24");
  ~Xvfb();
  const std::string& display() const { return display_; }

 private:
  platform::Process process_;
  std::string display_;
};

}  // namespace uitest
