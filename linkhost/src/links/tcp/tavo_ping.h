// The reachability test before a TCP/IP connect: one ICMP echo carrying the text
// "Ping Request Data From Orvanta!" with a 500 ms time-out. A process that cannot
// send echoes passes every test, as a machine without the ICMP library would.
//
// One object for the process (GetInstance). Tests may put a probe in place of the
// echo (SetProbe); Ping may be called from any thread.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/ping.h"

class CPing {
 public:
  static CPing& GetInstance();

  // True when the host answers the echo with the same data, or when no test is
  // possible (no echoes for this process, or a host text that does not resolve).
  bool Ping(const char* host);

  // Replaces the echo (null: the real one again).
  using Probe = std::function<platform::PingResult(std::uint32_t ip)>;
  void SetProbe(Probe probe);

  static constexpr const char* kRequestText = "Ping Request Data From Orvanta!";
  static constexpr unsigned kTimeoutMs = 500;

 private:
  std::mutex lock_;
  Probe probe_;
};
