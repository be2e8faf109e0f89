// Faults of the simulated printer (see printer_faults.h).
#include "sim/printer_faults.h"

#include <sstream>

#include "sim/command_names.h"

namespace sim {

namespace {

// Reads decimal digits, or hexadecimal ones after 0x, and gives nothing for empty text, a sign or
// a value above max. A bare "0x" fails too: it is too short for the prefix test, and x is not a
// decimal digit.
std::optional<std::uint32_t> ParseNumber(const std::string& text, std::uint32_t max) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  std::uint64_t value = 0;
  size_t at = 0;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    at = 2;
  }
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit arithmetic cannot overflow.
    if (value > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// A count word: a number from 1, or "always" (0).
std::optional<int> ParseCount(const std::string& text) {
  // The Take methods count down only a remaining above 0, so a fault with 0 is not used up. A
  // typed 0 is rejected below to keep that meaning for "always" alone.
  if (text == "always") return 0;
  const auto n = ParseNumber(text, 1000000);
  if (!n || *n == 0) return std::nullopt;
  return static_cast<int>(*n);
}

// An empty *command makes TakeFor match whatever command arrives. On a false return *command is
// left as it was.
bool ParseTarget(const std::string& text, std::optional<std::uint16_t>* command) {
  if (text == "any") {
    command->reset();
    return true;
  }
  const auto code = ParseCommand(text);
  if (!code) return false;
  *command = *code;
  return true;
}

}  // namespace

// Splits the words at white space and lets the first one choose the form of the rest. A refusal
// returns nothing and puts the reason in *why, which may be null; what the words leave out keeps
// its default.
std::optional<FaultLine> ParseFaultLine(const std::string& words, std::string* why) {
  std::istringstream in(words);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  const auto fail = [&](const char* text) -> std::optional<FaultLine> {
    if (why) *why = text;
    return std::nullopt;
  };
  if (w.empty()) return fail("expected a fault");
  FaultLine line;
  const std::string& kind = w[0];
  if (kind == "clear" || kind == "old-version") {
    if (w.size() != 1) return fail("this fault takes no argument");
    line.kind = kind == "clear" ? FaultLine::Kind::kClear : FaultLine::Kind::kOldVersion;
    return line;
  }
  if (kind == "pending") {
    const auto polls = w.size() == 2 ? ParseNumber(w[1], 1000000) : std::nullopt;
    if (!polls) return fail("expected a number of polls");
    line.kind = FaultLine::Kind::kPending;
    line.polls = static_cast<int>(*polls);
    return line;
  }
  Fault& fault = line.fault;
  size_t next = 1;
  if (kind == "timeout") {
    fault.kind = FaultKind::kTimeout;
    // A word that reads as a count is left for the count step shared by the faults, so "timeout 3"
    // means three timeouts, not a command 3.
    if (next < w.size() && !ParseCount(w[next])) {
      if (!ParseTarget(w[next], &fault.command)) return fail("expected a command, any, or a count");
      ++next;
    }
  } else if (kind == "nak") {
    fault.kind = FaultKind::kNak;
    if (next >= w.size() || !ParseTarget(w[next], &fault.command)) return fail("expected a command or any");
    ++next;
    const auto returnCode = next < w.size() ? ParseNumber(w[next], 0xFFFF) : std::nullopt;
    if (!returnCode) return fail("expected a return code");
    fault.returnCode = static_cast<std::uint16_t>(*returnCode);
    ++next;
    // One more word is ambiguous, so it is a debug code only when it starts with 0x. "nak any 5 7"
    // has count 7, "nak any 5 0x10" has debug code 16, and "nak any 5 7 always" has debug code 7
    // with no limit.
    if (next + 1 < w.size() || (next < w.size() && w[next].rfind("0x", 0) == 0)) {
      const auto debug = ParseNumber(w[next], 0xFFFF);
      if (!debug) return fail("expected a debug code");
      fault.debugCode = static_cast<std::uint16_t>(*debug);
      ++next;
    }
  } else if (kind == "refuse-reserve") {
    fault.kind = FaultKind::kRefuseReserve;
  } else {
    return fail("unknown fault");
  }
  if (next < w.size()) {
    const auto count = ParseCount(w[next]);
    if (!count) return fail("expected a count or always");
    fault.remaining = *count;
    ++next;
  }
  if (next != w.size()) return fail("too many words");
  return line;
}

void PrinterFaults::Clear() {
  faults_.clear();
  pendingPolls_ = 0;
}

// The first matching fault in list order wins, and one use is taken from it. Refused reserves are
// passed over here, because Lock takes those through TakeRefusedReserve.
std::optional<Fault> PrinterFaults::TakeFor(std::uint16_t command) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->kind == FaultKind::kRefuseReserve || (it->command && it->command != command)) continue;
    // Copied before the count goes down, since erasing the entry would leave nothing to return.
    Fault used = *it;
    if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
    return used;
  }
  return std::nullopt;
}

bool PrinterFaults::TakeRefusedReserve() {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->kind != FaultKind::kRefuseReserve) continue;
    if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
    return true;
  }
  return false;
}

bool PrinterFaults::TakePendingPoll() {
  if (pendingPolls_ <= 0) return false;
  --pendingPolls_;
  return true;
}

}  // namespace sim
