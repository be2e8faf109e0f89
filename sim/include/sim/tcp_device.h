// The TCP/IP side of a simulated device. The device listens on its own loopback
// address (127.0.0.N) at the device port (1045 unless a test picks another). The
// server connects there, sends a 24-byte info block "ORVANTA_TCP_INFO" + receive
// port (bytes 16-17, big-endian) + the server's address (byte 18) + 00 01 00 23 40,
// and then its request telegrams; the device answers each info block and each
// complete telegram with "ORVANTA_OK". After an info block the device connects
// back, from its own address, to the server's receive port, and delivers there
// the replies of the device core and the telegrams the device sends on its own,
// each one waiting for the server's "ORVANTA_OK" before the next.
//
// Each simulated device needs its own 127/8 address, because the server tells
// devices apart by their address. Only loopback addresses are accepted.
//
// Switches (besides the core's): `silent` of the core leaves telegrams unanswered
// (no "ORVANTA_OK", no replies) while info blocks are still answered, so the
// server's sender sees a device that is there but never confirms a telegram;
// splitting the writes of each reply into two pieces; the info block the device
// sends first on its connection back (off by default; its byte 21 can be set).
//
// The device speaks plain POSIX sockets: it shares no code with the server.
//
// Threads: Start, Stop and the accessors may be called from any thread.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/device_core.h"
#include "sim/kept_record.h"

namespace sim {

struct TcpDeviceOptions {
  std::string address = "127.0.0.2";  // the device's own address, within 127/8
  std::uint16_t port = 1045;          // the device port it listens on
  std::uint32_t answerTimeoutMs = 3000;  // wait for the server's answer on the connection back
  std::size_t splitAt = 0;            // >0: each reply is written in two pieces, split here
  std::uint32_t splitPauseMs = 100;   // pause between the two pieces
  bool sendInfoBack = false;          // send an info block first on the connection back
  std::uint8_t infoBackConversion = 0;  // its byte 21
};

// What the device saw on its connections.
struct TcpDeviceCounters {
  int accepted = 0;       // connections the server made to the device
  int connectedBack = 0;  // connections the device made to the server
  int answersReceived = 0;  // "ORVANTA_OK" answers the server sent on connections back
  int answersMissing = 0;   // telegrams sent back that got no answer in time
};

class TcpDevice {
 public:
  explicit TcpDevice(DeviceCore& core, TcpDeviceOptions options = {});
  ~TcpDevice();
  TcpDevice(const TcpDevice&) = delete;
  TcpDevice& operator=(const TcpDevice&) = delete;

  // Listens at the address and port and starts the device's thread. False (with a
  // reason in *error) when the address is not a loopback address or the port cannot
  // be taken.
  bool Start(std::string* error);
  void Stop();

  // What the device keeps of what it received, so that a device serving many jobs
  // does not grow: the newest bytes, info blocks and telegrams.
  static constexpr std::size_t kReceivedKept = 65536;     // bytes
  static constexpr std::size_t kInfoBlocksKept = 1024;
  static constexpr std::size_t kTelegramsKept = 1024;
  static constexpr std::size_t kTelegramBytesKept = 262144;

  // The bytes the server sent to the device port, in order (all connections; the
  // newest kReceivedKept).
  Bytes GetReceivedBytes() const;
  // The info blocks received, in order (the newest kInfoBlocksKept).
  std::vector<Bytes> GetInfoBlocks() const;
  // The request telegrams received, in order (the newest kTelegramsKept, at most
  // kTelegramBytesKept bytes of them).
  std::vector<Bytes> GetTelegrams() const;
  TcpDeviceCounters GetCounters() const;
  // Waits up to `ms` until `predicate` holds for the counters and received data.
  bool WaitFor(const std::function<bool(const TcpDevice&)>& predicate, std::uint32_t ms) const;

  // Writes raw bytes on the connection back, in pieces (for tests of the server's
  // framing), then waits for one answer: true when "ORVANTA_OK" came.
  bool SendBack(const std::vector<Bytes>& pieces, std::uint32_t pauseMs = 50);
  // Closes the connection back (the next telegram opens a new one).
  void CloseBack();

 private:
  void Run();
  void ServeControl(int fd);
  void HandleTelegram(const Bytes& telegram);
  bool ConnectBack();
  bool SendOnBack(const Bytes& telegram);
  bool WriteAll(int fd, const std::uint8_t* data, std::size_t size);
  bool WaitAnswer(int fd);
  void PumpSpontaneous();

  DeviceCore& core_;
  TcpDeviceOptions options_;
  std::uint32_t ip_ = 0;  // host byte order
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  KeptRecord<std::uint8_t> received_{kReceivedKept, SIZE_MAX};
  KeptRecord<Bytes> infoBlocks_{kInfoBlocksKept, SIZE_MAX};
  KeptRecord<Bytes> telegrams_{kTelegramsKept, kTelegramBytesKept};
  TcpDeviceCounters counters_;
  std::uint32_t serverIp_ = 0;
  std::uint16_t serverPort_ = 0;

  std::mutex backLock_;  // one writer on the connection back at a time
  int backFd_ = -1;
};

}  // namespace sim
