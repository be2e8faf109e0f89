// The simulated set-up target on a serial line: a pseudo-terminal mapped as
// COM<n> under the machine root, and a thread that plays the device's side of the
// direct line protocol in front of a SetupModel:
//
//   host ENQ -> ACK; host frame (SOH data ETX LRC, LRC checked: NAK when wrong)
//   -> ACK ENQ; host ACK -> answer frame (a zero LRC goes as 0x00); host ACK.
//
// A reboot request is answered, then the target is silent (reads and drops every
// byte) for the reboot time. Faults, each for a number of exchanges or always:
//
//   no-ack        ENQ not answered               wrong-lrc     answer with a wrong LRC
//   nak           the frame answered with NAK    bad-start     answer without SOH first
//   no-receipt    silence after the frame        no-end        answer without ETX
//   late-enq      ACK, then ENQ after a pause    short-answer  answer data of 3 characters
//   no-answer     no answer frame after the host's ACK
//
// Every byte of the line is recorded as it passed, one entry per protocol step, and
// every request's data text; Transcript() and Requests() hand them out.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty_line.h"
#include "setup_model.h"

namespace sim {

enum class LineFault { None, NoAck, Nak, NoReceipt, LateEnq, NoAnswer, WrongLrc, BadStart, NoEnd, ShortAnswer };

// One step of the line: who sent it and its bytes.
struct LineEntry {
  bool fromHost = false;
  std::string bytes;
  bool operator==(const LineEntry&) const = default;
};

class SetupTarget {
 public:
  explicit SetupTarget(SetupModel& model);
  ~SetupTarget();
  SetupTarget(const SetupTarget&) = delete;
  SetupTarget& operator=(const SetupTarget&) = delete;

  // Makes the pair, maps it as COM<comNumber> and starts the line thread.
  bool Start(unsigned comNumber, std::string* error = nullptr);
  void Stop();

  // The next `count` exchanges (-1: every one) meet `fault`; replaces a pending one.
  void SetFault(LineFault fault, int count = 1);
  void SetRebootSilence(std::chrono::milliseconds time) { rebootSilence_ = time; }
  void SetLateEnqDelay(std::chrono::milliseconds time) { lateEnqDelay_ = time; }
  // One script line: "fault <kind>|lw01 <value>|clear [<count>|always]",
  // "firmware <text>", "os <text>", "codepage <n>", "bus-address <n>",
  // "item <code> <data>", "text <code> <text>", "password-record <text>",
  // "reboot-silence <ms>", "late-enq-delay <ms>". False with a reason if bad.
  bool ApplyScriptLine(const std::string& line, std::string* error);

  std::vector<LineEntry> Transcript() const;
  std::vector<std::string> Requests() const;
  void ClearRecords();
  int Reboots() const { return reboots_; }
  bool Silent() const;
  // Exchanges answered with a whole answer frame.
  int Answered() const { return answered_; }

  static bool ParseFault(const std::string& name, LineFault* fault);

 private:
  void Run();
  // One exchange from the host's ENQ on; `pending` gets a byte read while waiting
  // for an ACK that turned out to be the next ENQ.
  void Exchange(int* pending);
  LineFault TakeFault();
  bool ReadByte(unsigned char* byte, int ms);
  // Reads SOH ... ETX LRC; false on a time-out or a byte other than SOH first.
  bool ReadFrame(std::string* frame);
  void Send(const std::string& bytes);
  void Record(bool fromHost, const std::string& bytes);
  bool Pause(std::chrono::milliseconds time);

  SetupModel& model_;
  PtyLine line_;

  mutable std::mutex mutex_;  // guards everything below up to the counters
  LineFault fault_ = LineFault::None;
  int faultCount_ = 0;
  std::vector<LineEntry> transcript_;
  std::vector<std::string> requests_;
  std::chrono::steady_clock::time_point silentUntil_{};

  std::atomic<std::chrono::milliseconds> rebootSilence_{std::chrono::milliseconds(1500)};
  std::atomic<std::chrono::milliseconds> lateEnqDelay_{std::chrono::milliseconds(300)};
  std::atomic<int> reboots_{0};
  std::atomic<int> answered_{0};
};

}  // namespace sim
