// The serial side of a simulated device: a pseudo-terminal pair whose port end is
// mapped as COM<n> under the machine root, and a thread on the device end that
// plays one of these roles:
// - kDevice: the device side of the serial block protocol. An enquiry is answered
//   with a positive acknowledgement, a block (start, hex text, end, check byte) is
//   checked and answered with a positive acknowledgement, or a negative one when
//   its check byte is wrong; the telegram inside goes to the device core, and each
//   reply goes back as enquiry, block, with up to 4 sends of a block the server
//   rejects and a fresh enquiry after silence.
// - kModem: a Hayes-style modem in front of such a device: "AT" commands answered
//   "OK", "ATD<number>" answered with the configured dial answer ("CONNECT 9600"
//   by default, or e.g. "BUSY"), then the block protocol until "+++" brings the
//   modem back to command mode; "ATH0" hangs up.
// - kRawText: a scanner, terminal or height gauge: it writes what WriteRaw gets and
//   never answers.
// Every byte in either direction is recorded with the line's rate at that moment,
// so a test can read the dialogue back: the newest kLineKept bytes of it (a device
// that serves many jobs does not grow), and a count of every byte the server wrote.
//
// Threads: Start, Stop and the accessors may be called from any thread; the line
// thread is the only reader of the device end.
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/device_core.h"
#include "sim/kept_record.h"

namespace platform {
class PseudoTerminal;
}

namespace sim {

enum class LineRole { kDevice, kModem, kRawText };

// The block protocol's characters and the device's timing.
struct LineOptions {
  std::uint8_t blockStart = 0x01;
  std::uint8_t blockEnd = 0x03;
  std::uint8_t ack = 0x06;
  std::uint8_t nak = 0x15;
  std::uint8_t enq = 0x05;
  bool lrc = true;
  std::uint32_t charTimeoutMs = 400;  // silence that ends a block being read
  std::uint32_t ackTimeoutMs = 1000;  // wait for the server's acknowledgement
  int blockSends = 4;                 // sends of one block before starting over
  int enquiries = 6;                  // enquiries of one reply before it is dropped
  // Paces the line to its rate: each byte takes its line time (10 bits: start,
  // 8 data, stop) in either direction. A byte the device writes reaches the server
  // at the end of its time; a byte the server writes reaches the device at the end
  // of its time, counted on from the byte before when they came back to back. Off,
  // every byte passes at once.
  bool paced = false;
};

// The Hayes modem's answers.
struct ModemOptions {
  std::string dialAnswer = "CONNECT 9600";
  bool crlf = true;       // answers framed CR LF ... CR LF (else text CR)
  bool echo = false;      // echo commands back
  bool answer = true;     // false: a dead modem that never answers
  std::string refuse;     // a command (the text after "AT") answered with ERROR
};

// One byte on the line.
struct LineByte {
  bool fromServer = false;
  std::uint8_t value = 0;
  std::uint32_t baud = 0;  // the line's rate when the byte passed
};

class SerialDevice {
 public:
  SerialDevice(DeviceCore& core, LineRole role, LineOptions line = {}, ModemOptions modem = {});
  ~SerialDevice();
  SerialDevice(const SerialDevice&) = delete;
  SerialDevice& operator=(const SerialDevice&) = delete;

  // Makes the pair, maps it as COM<comNumber> of the current machine root and
  // starts the line thread. False (with a reason in *error) when that fails.
  bool Start(unsigned comNumber, std::string* error = nullptr);
  // Ends the line thread; the mapping goes with the object.
  void Stop();

  // Writes bytes from the device to the line as they are (raw roles, and tests).
  bool WriteRaw(std::string_view bytes);

  // The bytes of the line kept, newest last, and the modem command lines kept.
  static constexpr std::size_t kLineKept = 65536;
  static constexpr std::size_t kCommandsKept = 1024;

  // The recorded line (its newest kLineKept bytes) and views of it.
  std::vector<LineByte> Line() const;
  // The bytes the server wrote, in order.
  std::string FromServer() const;
  std::string FromDevice() const;
  // Every byte equal to `value` that the server wrote since the start or the last
  // ClearLine, kept in the record or not.
  int CountFromServer(std::uint8_t value) const;
  void ClearLine();
  // Waits up to `ms` until the server has written `count` bytes equal to `value`.
  bool WaitForServerBytes(std::uint8_t value, int count, std::uint32_t ms) const;
  // Waits up to `ms` until the line thread has nothing left to send.
  bool WaitIdle(std::uint32_t ms) const;

  // Modem state, for tests.
  bool Connected() const { return connected_; }
  // Every command line the modem got (the newest kCommandsKept), without line ends.
  std::vector<std::string> ModemCommands() const;
  int HangUps() const { return hangUps_; }

  const std::string& ComName() const { return comName_; }

 private:
  void Run();
  void RunDevice();
  void RunModem();
  bool ReadByte(std::uint8_t* byte, std::uint32_t ms);
  void Write(const std::string& bytes);
  void ServeDeviceByte(std::uint8_t byte);
  void ReadServerBlock();
  bool SendReply(const Bytes& telegram);
  void SendPending();
  // Sends the first pending telegram, or queues the device's next spontaneous
  // one; false (and the device no longer busy) when there is neither.
  bool SendOrQueueSpontaneous();
  void ModemCommand(const std::string& line);
  void ModemAnswer(const std::string& text);
  std::uint32_t Baud() const;
  // With a paced line: waits until the byte has passed and moves `busyUntil` on.
  // A byte `backToBack` with the one before (read straight after it and already
  // waiting, or following it in one write) starts where that one ended, however late
  // this thread woke, so wake-up delays never add up over a block; any other byte
  // starts now, or when the one before ends.
  void Pace(std::chrono::steady_clock::time_point& busyUntil, bool backToBack);

  DeviceCore& core_;
  LineRole role_;
  LineOptions line_;
  ModemOptions modem_;
  std::unique_ptr<platform::PseudoTerminal> pty_;
  std::string comName_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<int> hangUps_{0};
  std::atomic<bool> busy_{false};
  std::deque<Bytes> pending_;  // replies waiting to be sent (line thread only)
  // Command-mode state of the modem (line thread only).
  std::string modemLine_;
  KeptRecord<std::string> commands_{kCommandsKept, SIZE_MAX};
  mutable std::mutex recordLock_;
  mutable std::condition_variable recorded_;
  KeptRecord<LineByte> record_{kLineKept, SIZE_MAX};
  std::array<int, 256> fromServerCounts_{};
  // The end of the line time of the last byte each way (paced lines; the device
  // end's readers and writers only).
  std::chrono::steady_clock::time_point inBusyUntil_{}, outBusyUntil_{};
  // The last read took a byte and nothing was written since (reads of a block).
  std::atomic<bool> readChain_{false};
  std::mutex writeLock_;  // one writer at a time paces the line to the server
};

}  // namespace sim
