// Faults a test or a script asks the simulated printer to show, one script line
// each (the word "fault" and then):
//   timeout [<command>|any] [<count>|always]   leave requests unanswered
//   nak <command>|any <return> [<debug>] [<count>|always]
//                                               answer a negative acknowledgement
//   refuse-reserve [<count>|always]            answer a reserve with lock handle 0
//   pending <polls>                            report status 11 (a label waits to be
//                                               taken) to the next status polls
//   old-version                                report the software version 7.39
//   clear                                      no faults
// <command> is a name (XL06) or a code (A206, 0xA206; where a count may stand, a
// code of digits only is written with 0x, as 0x3203); a count defaults to 1 and
// each fault is used up by that many matching requests; return and debug codes
// are decimal or 0x-hexadecimal (a debug code without a count after it must be
// written 0x-hexadecimal, else it reads as the count). The first fault that
// matches a request is used; timeouts and negative acknowledgements come before
// anything else the printer would do with the request.
//
// Not locked: its owner (the printer model) locks around it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// The software version an old printer reports.
inline constexpr const char* kOldVersion = "7.39";

enum class FaultKind { kTimeout, kNak, kRefuseReserve };

struct Fault {
  FaultKind kind = FaultKind::kTimeout;
  std::optional<std::uint16_t> command;  // nothing: any request
  std::uint16_t returnCode = 0;
  std::uint16_t debugCode = 0;
  int remaining = 1;  // 0: never used up
};

// What a "fault" line asks for besides a Fault.
struct FaultLine {
  enum class Kind { kAdd, kPending, kOldVersion, kClear } kind = Kind::kAdd;
  Fault fault;
  int polls = 0;
};

// Parses the words after "fault"; nothing with *why set when they are wrong.
std::optional<FaultLine> ParseFaultLine(const std::string& words, std::string* why);

class PrinterFaults {
 public:
  void Add(const Fault& fault) { faults_.push_back(fault); }
  void Clear();
  // The first timeout or negative-acknowledgement fault for `command`, used once.
  std::optional<Fault> TakeFor(std::uint16_t command);
  // True (and one use gone) when a reserve is to be refused.
  bool TakeRefusedReserve();
  void SetPendingPolls(int polls) { pendingPolls_ = polls; }
  // True (and one poll gone) when this status poll is to report a waiting label.
  bool TakePendingPoll();

 private:
  std::vector<Fault> faults_;
  int pendingPolls_ = 0;
};

}  // namespace sim
