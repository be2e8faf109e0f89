// What the TCP/IP receivers and their workers share as threads that are started
// and stopped by their owner.
#pragma once
#include "platform/wintypes.h"

class ITcpReceiver {
 public:
  virtual ~ITcpReceiver() = default;
  // Starts: 0, or the failure.
  virtual WORD Init() = 0;
  // Stops, waiting for the thread's end.
  virtual void Exit() = 0;
};
