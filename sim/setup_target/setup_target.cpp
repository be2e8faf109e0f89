/*
 * Plays the device's side of a serial handshake in which request and answer each travel in a frame
 * closed by an XOR check byte. On the line thread, Run waits for the host's ENQ and Exchange
 * carries one request through: ACK, request frame, ACK and ENQ, the host's ACK, answer frame, the
 * host's last ACK. The model supplies the answer text, and a fault taken at the start bends one
 * step. Faults, records and the silent period are shared with other threads under mutex_.
 */
#include "setup_target.h"

#include <cstdlib>
#include <sstream>

#include "platform/errors.h"

namespace sim {

namespace {
constexpr unsigned char SOH = 0x01, ETX = 0x03, ENQ = 0x05, ACK = 0x06, NAK = 0x15;
// How long the target waits for the host's next byte inside an exchange.
constexpr int kStepWaitMs = 2000;
// How long it waits between two bytes of a frame.
constexpr int kByteWaitMs = 500;

// XOR over the data and the ETX, without the SOH: "90" and ETX give 0x39 ^ 0x30 ^ 0x03 = 0x0A.
unsigned char Lrc(const std::string& dataAndEtx) {
  unsigned char lrc = 0;
  for (unsigned char c : dataAndEtx) lrc ^= c;
  return lrc;
}

struct FaultName {
  const char* name;
  LineFault fault;
};
constexpr FaultName kFaultNames[] = {
    {"no-ack", LineFault::NoAck},         {"nak", LineFault::Nak},
    {"no-receipt", LineFault::NoReceipt}, {"late-enq", LineFault::LateEnq},
    {"no-answer", LineFault::NoAnswer},   {"wrong-lrc", LineFault::WrongLrc},
    {"bad-start", LineFault::BadStart},   {"no-end", LineFault::NoEnd},
    {"short-answer", LineFault::ShortAnswer},
};

// An empty text leaves *count as the caller preset it, 1 in the script lines; "always" gives -1,
// which TakeFault does not count down.
bool ParseCount(const std::string& text, int* count) {
  if (text.empty()) return true;
  if (text == "always") {
    *count = -1;
    return true;
  }
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (*end || value < 1 || value > 1000000) return false;
  *count = int(value);
  return true;
}
}  // namespace

SetupTarget::SetupTarget(SetupModel& model) : model_(model) {}

// Run works on this object's members, so its thread is joined before they are destroyed.
SetupTarget::~SetupTarget() { Stop(); }

bool SetupTarget::Start(unsigned comNumber, std::string* error) {
  return line_.Start(comNumber, [this] { Run(); }, error);
}

void SetupTarget::Stop() { line_.Stop(); }

bool SetupTarget::ParseFault(const std::string& name, LineFault* fault) {
  for (const auto& f : kFaultNames)
    if (name == f.name) {
      *fault = f.fault;
      return true;
    }
  return false;
}

void SetupTarget::SetFault(LineFault fault, int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  fault_ = fault;
  faultCount_ = fault == LineFault::None ? 0 : count;
}

LineFault SetupTarget::TakeFault() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (faultCount_ == 0) return LineFault::None;
  // A negative count stays, so the fault lasts until SetFault changes it; a count of 2 spoils two
  // exchanges and the third is normal.
  if (faultCount_ > 0) --faultCount_;
  return fault_;
}

bool SetupTarget::ApplyScriptLine(const std::string& line, std::string* error) {
  std::istringstream in(line);
  std::string word, a, b, c;
  in >> word;
  if (word.empty() || word[0] == '#') return true;
  auto fail = [&](const std::string& why) {
    if (error) *error = why + ": " + line;
    return false;
  };
  auto rest = [&] {
    std::string text;
    std::getline(in >> std::ws, text);
    return text;
  };
  // Base 0 takes the radix from the text: "0x10" is 16, "010" is 8 and "10" is 10. Trailing
  // characters make it fail.
  auto number = [](const std::string& text, unsigned long* value) {
    char* end = nullptr;
    *value = std::strtoul(text.c_str(), &end, 0);
    return !text.empty() && !*end;
  };
  unsigned long value = 0;
  if (word == "fault") {
    in >> a;
    int count = 1;
    if (a == "clear") {
      SetFault(LineFault::None);
      // Forced failure answers are kept in the model, apart from the line faults, so both are
      // cleared.
      model_.FailWith(0, 0);
      return true;
    }
    if (a == "lw01") {
      in >> b >> c;
      if (!number(b, &value) || value > 0xFFFF) return fail("bad failure number");
      if (!ParseCount(c, &count)) return fail("bad count");
      model_.FailWith(unsigned(value), count);
      return true;
    }
    LineFault fault;
    if (!ParseFault(a, &fault)) return fail("unknown fault");
    in >> b;
    if (!ParseCount(b, &count)) return fail("bad count");
    SetFault(fault, count);
    return true;
  }
  if (word == "firmware") return model_.SetText("970C", rest()), true;
  if (word == "os") return model_.SetText("7786", rest()), true;
  if (word == "password-record") {
    const std::string record = rest();
    model_.SetText("9725", record);
    model_.SetText("9770", record);
    return true;
  }
  if (word == "codepage" || word == "bus-address" || word == "reboot-silence" || word == "late-enq-delay") {
    in >> a;
    if (!number(a, &value) || value > 0xFFFFFFFFul) return fail("bad number");
    if (word == "codepage") model_.SetNumber("010C", std::uint32_t(value));
    if (word == "bus-address") model_.SetNumber("7280", std::uint32_t(value));
    if (word == "reboot-silence") SetRebootSilence(std::chrono::milliseconds(value));
    if (word == "late-enq-delay") SetLateEnqDelay(std::chrono::milliseconds(value));
    return true;
  }
  if (word == "item" || word == "text") {
    in >> a;
    if (a.size() != 4) return fail("an item code has four hex digits");
    std::string data = rest();
    if (word == "text")
      model_.SetText(a, data);
    else
      model_.SetItem(a, data);
    return true;
  }
  return fail("unknown line");
}

std::vector<LineEntry> SetupTarget::Transcript() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transcript_;
}

std::vector<std::string> SetupTarget::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void SetupTarget::ClearRecords() {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.clear();
  requests_.clear();
}

bool SetupTarget::Silent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::chrono::steady_clock::now() < silentUntil_;
}

void SetupTarget::Record(bool fromHost, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  transcript_.push_back({fromHost, bytes});
}

void SetupTarget::Send(const std::string& bytes) {
  // Recorded before writing, so a host that has seen the bytes finds them in the transcript.
  Record(false, bytes);
  line_.pty().write(bytes);
}

bool SetupTarget::ReadByte(unsigned char* byte, int ms) {
  // Short waits, so a stop request is seen at once.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!line_.stopping()) {
    BYTE b = 0;
    if (line_.pty().read_byte(&b, 10) == ERROR_SUCCESS) {
      *byte = b;
      return true;
    }
    // Tested after the read, so even an expired wait tries the line once.
    if (std::chrono::steady_clock::now() >= end) return false;
  }
  return false;
}

bool SetupTarget::Pause(std::chrono::milliseconds time) {
  auto end = std::chrono::steady_clock::now() + time;
  while (!line_.stopping() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return !line_.stopping();
}

// Leaves in *frame whatever arrived, also on false, because Exchange looks there for a lone ENQ.
// The wait starts anew for each byte, so it does not limit the whole frame's time.
bool SetupTarget::ReadFrame(std::string* frame) {
  frame->clear();
  unsigned char byte = 0;
  if (!ReadByte(&byte, kStepWaitMs)) return false;
  frame->push_back(char(byte));
  if (byte != SOH) return false;
  while (ReadByte(&byte, kByteWaitMs)) {
    frame->push_back(char(byte));
    if (byte == ETX) {
      // The check byte is taken without a test, since its value may itself equal ETX.
      if (!ReadByte(&byte, kByteWaitMs)) return false;
      frame->push_back(char(byte));
      return true;
    }
  }
  return false;
}

void SetupTarget::Run() {
  // A byte that broke off an exchange, handed back to be handled as if just read; -1 when there is
  // none.
  int pending = -1;
  while (!line_.stopping()) {
    unsigned char byte = 0;
    if (pending >= 0) {
      byte = static_cast<unsigned char>(pending);
      pending = -1;
    } else if (!ReadByte(&byte, 50)) {
      continue;
    }
    if (Silent()) continue;  // rebooting: the line is dropped unheard
    Record(true, std::string(1, char(byte)));
    if (byte == ENQ) Exchange(&pending);
  }
}

void SetupTarget::Exchange(int* pending) {
  const LineFault fault = TakeFault();
  if (fault == LineFault::NoAck) return;
  Send(std::string(1, char(ACK)));

  std::string frame;
  const bool whole = ReadFrame(&frame);
  // ReadFrame stops at a first byte other than SOH, so this ENQ stands alone. It is not recorded
  // here because Run does so when it takes it up.
  if (frame == std::string(1, char(ENQ))) {
    *pending = ENQ;  // the host gave up and starts again
    return;
  }
  if (!frame.empty()) Record(true, frame);
  if (!whole) return;
  // A whole frame has at least SOH, ETX and the check byte, so size - 3 cannot go below zero; 11
  // bytes give 8 of data.
  const std::string data = frame.substr(1, frame.size() - 3);
  if (static_cast<unsigned char>(frame.back()) != Lrc(frame.substr(1, frame.size() - 2))) {
    Send(std::string(1, char(NAK)));
    return;
  }
  {
    // Listed once the check byte matches but before the faults below, so a request answered with
    // NAK or left without receipt still appears, and a repeat appears again.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(data);
  }
  if (fault == LineFault::Nak) return Send(std::string(1, char(NAK)));
  if (fault == LineFault::NoReceipt) return;
  if (fault == LineFault::LateEnq) {
    Send(std::string(1, char(ACK)));
    if (!Pause(lateEnqDelay_.load())) return;
    Send(std::string(1, char(ENQ)));
  } else {
    Send(std::string{char(ACK), char(ENQ)});
  }

  // Only an ACK is recorded here; another byte goes back to Run, which records it in its turn.
  auto awaitAck = [&] {
    unsigned char byte = 0;
    if (!ReadByte(&byte, kStepWaitMs)) return false;
    if (byte == ACK) {
      Record(true, std::string(1, char(ACK)));
      return true;
    }
    *pending = byte;  // the host gave up and starts again
    return false;
  };
  if (!awaitAck()) return;

  // Asked only after the host's ACK, so a request broken off earlier changes no item, while one
  // under NoAnswer has already been carried out.
  std::string answer = model_.Answer(data);
  const bool reboot = model_.TakeReboot();
  if (fault == LineFault::NoAnswer) return;
  // Cut before the check byte is computed, so the frame around the three characters left is still
  // well formed.
  if (fault == LineFault::ShortAnswer) answer = answer.substr(0, 3);
  std::string out;
  out.push_back(char(fault == LineFault::BadStart ? 0x02 : SOH));
  out += answer;
  if (fault != LineFault::NoEnd) {
    out.push_back(char(ETX));
    unsigned char lrc = Lrc(answer + char(ETX));
    if (fault == LineFault::WrongLrc) lrc ^= 0x55;
    out.push_back(char(lrc));
  }
  Send(out);
  if (fault == LineFault::None || fault == LineFault::LateEnq || fault == LineFault::WrongLrc) ++answered_;
  // The result changes nothing, as the answer is out. The silence starts only after this wait, so
  // the host's last ACK is still heard.
  awaitAck();
  if (reboot) {
    ++reboots_;
    std::lock_guard<std::mutex> lock(mutex_);
    silentUntil_ = std::chrono::steady_clock::now() + rebootSilence_.load();
  }
}

}  // namespace sim
