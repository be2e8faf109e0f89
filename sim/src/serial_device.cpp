// The serial side of a simulated device (see serial_device.h).
#include "sim/serial_device.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "platform/pty.h"
#include "sim/telegram_bytes.h"

namespace sim {

namespace {

// Plays a device at the far end of a serial line, over a pseudo-terminal. Start launches one
// thread, and its role decides whether it serves the block protocol, acts as a modem or just
// records what it reads. A block from the server goes to the core, and the replies wait in
// pending_ until the device has won the line with an enquiry of its own. The modem role serves the
// same protocol while a call is in data mode. Bytes in both directions are recorded under
// recordLock_, where the query methods read them.
constexpr std::uint32_t kPollMs = 20;

std::string Upper(std::string text) {
  // The detour through unsigned char is needed because toupper is undefined for negative values,
  // which a plain char above 0x7F may have.
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

SerialDevice::SerialDevice(DeviceCore& core, LineRole role, LineOptions line, ModemOptions modem)
    : core_(core), role_(role), line_(line), modem_(std::move(modem)) {}

// The thread uses this object, so it must be joined before the members go away.
SerialDevice::~SerialDevice() { Stop(); }

bool SerialDevice::Start(unsigned comNumber, std::string* error) {
  if (thread_.joinable()) {
    if (error) *error = "already started";
    return false;
  }
  pty_ = std::make_unique<platform::PseudoTerminal>();
  if (!pty_->valid()) {
    if (error) *error = "cannot make a pseudo-terminal";
    return false;
  }
  if (!pty_->map_as(comNumber)) {
    if (error) *error = "cannot map COM" + std::to_string(comNumber);
    return false;
  }
  comName_ = pty_->com_name();
  // Cleared before the thread starts; left set by an earlier Stop, it would end Run at once.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

// Sets the flag before cancelling, so a read that returns early finds it set. Does no harm before
// Start or when called twice.
void SerialDevice::Stop() {
  stop_ = true;
  if (pty_) pty_->cancel();
  if (thread_.joinable()) thread_.join();
}

std::uint32_t SerialDevice::Baud() const { return pty_ ? pty_->baud_rate() : 0; }

// Sleeps until one more byte would have passed on the line. A byte takes ten bit times: at 9600
// baud 10,000,000,000 / 9600 gives 1,041,666 ns. Back to back, it starts where the last byte
// ended, so late wake-ups do not add up; otherwise it starts now at the earliest.
void SerialDevice::Pace(std::chrono::steady_clock::time_point& busyUntil, bool backToBack) {
  const std::uint32_t baud = Baud();
  if (!line_.paced || baud == 0) return;
  const auto byteTime = std::chrono::nanoseconds(10'000'000'000LL / baud);
  const auto start = backToBack ? busyUntil : std::max(busyUntil, std::chrono::steady_clock::now());
  busyUntil = start + byteTime;
  std::this_thread::sleep_until(busyUntil);
}

bool SerialDevice::ReadByte(std::uint8_t* byte, std::uint32_t ms) {
  if (stop_) return false;
  // A byte already waiting when the device reads again straight after the byte
  // before (nothing written in between) followed that one on the line without a gap.
  const bool backToBack = line_.paced && readChain_ && pty_->read_byte(byte, 0) == 0;
  // When the zero-wait read above already delivered a byte, this second read is skipped, or that
  // byte would be overwritten.
  if (!backToBack && pty_->read_byte(byte, ms) != 0) {
    readChain_ = false;
    return false;
  }
  readChain_ = true;
  Pace(inBusyUntil_, backToBack);
  std::lock_guard guard(recordLock_);
  record_.Add({true, *byte, Baud()});
  // Counted per value beside the record, so CountFromServer and WaitForServerBytes need not scan
  // it.
  ++fromServerCounts_[*byte];
  recorded_.notify_all();
  return true;
}

void SerialDevice::Write(const std::string& bytes) {
  if (bytes.empty()) return;
  readChain_ = false;  // the line turned round: the next byte read starts anew
  {
    std::lock_guard guard(recordLock_);
    const auto baud = Baud();
    for (char c : bytes) record_.Add({false, static_cast<std::uint8_t>(c), baud});
  }
  if (!line_.paced) {
    pty_->write(bytes);
    return;
  }
  // Held for the whole string, so paced writes from two threads do not mix their bytes; it also
  // guards outBusyUntil_.
  std::lock_guard guard(writeLock_);
  bool first = true;
  for (char c : bytes) {
    Pace(outBusyUntil_, !first);
    first = false;
    pty_->write(std::string(1, c));
  }
}

// False until Start has made a pseudo-terminal; true afterwards, whatever became of the bytes.
bool SerialDevice::WriteRaw(std::string_view bytes) {
  if (!pty_) return false;
  Write(std::string(bytes));
  return true;
}

void SerialDevice::Run() {
  switch (role_) {
    case LineRole::kDevice: RunDevice(); break;
    case LineRole::kModem: RunModem(); break;
    case LineRole::kRawText: {
      // Nothing is answered in this role: ReadByte records the bytes, and the 50 ms limit lets the
      // loop notice stop_.
      std::uint8_t byte = 0;
      while (!stop_) ReadByte(&byte, 50);
      break;
    }
  }
}

// ---- Block protocol, device side ---------------------------------------------

bool SerialDevice::SendOrQueueSpontaneous() {
  // Waiting replies go out before a new spontaneous telegram is taken. A taken one is only queued
  // here and sent by the next call, so true means "call again before reading".
  if (!pending_.empty()) {
    SendPending();
    return true;
  }
  if (auto telegram = core_.TakeSpontaneous()) {
    pending_.push_back(std::move(*telegram));
    busy_ = true;
    return true;
  }
  busy_ = false;
  return false;
}

void SerialDevice::RunDevice() {
  while (!stop_) {
    if (SendOrQueueSpontaneous()) continue;
    std::uint8_t byte = 0;
    if (ReadByte(&byte, kPollMs)) ServeDeviceByte(byte);
  }
}

void SerialDevice::ServeDeviceByte(std::uint8_t byte) {
  const Behaviour behaviour = core_.GetBehaviour();
  if (byte == line_.enq) {
    if (behaviour.silent) return;
    // An onlyBaud of 0 accepts any rate; otherwise an enquiry at another rate gets no answer.
    if (behaviour.onlyBaud != 0 && Baud() != behaviour.onlyBaud) return;
    Write(std::string(1, static_cast<char>(line_.ack)));
  } else if (byte == line_.blockStart) {
    ReadServerBlock();
  }
  // Anything else (a stray acknowledgement, noise) is not answered.
}

// Reads the rest of a block after its start byte. The check byte is the XOR of the text and the
// block end, without the block start: for the text "8A", 0x38 ^ 0x41 = 0x79, then XOR the block
// end.
void SerialDevice::ReadServerBlock() {
  std::string text;
  std::uint8_t byte = 0;
  std::uint8_t check = 0;
  for (;;) {
    if (!ReadByte(&byte, line_.charTimeoutMs)) return;  // lost: the server's receiver times out
    if (byte == line_.blockEnd) break;
    text += static_cast<char>(byte);
    check ^= byte;
    // Bounds the text when no block end comes; the block is dropped unanswered.
    if (text.size() > 70000) return;
  }
  check ^= line_.blockEnd;
  bool intact = true;
  if (line_.lrc) {
    if (!ReadByte(&byte, line_.charTimeoutMs)) return;
    intact = byte == check;
  }
  const Behaviour behaviour = core_.GetBehaviour();
  if (behaviour.silent) return;
  if (!intact) {
    Write(std::string(1, static_cast<char>(line_.nak)));
    return;
  }
  if (behaviour.ignoreBlocks) return;
  // The acknowledgement covers the transfer only: a text that is not valid hex is acknowledged
  // too, then dropped.
  Write(std::string(1, static_cast<char>(line_.ack)));
  const auto request = FromHex(text, false);
  if (!request) return;
  // Replies are queued, not sent, because this may run inside SendReply while another telegram is
  // still on its way out.
  for (auto& reply : core_.HandleRequest(*request)) pending_.push_back(std::move(reply));
  busy_ = !pending_.empty();
}

void SerialDevice::SendPending() {
  busy_ = true;
  // Taken off the queue before sending and not put back, so a telegram that fails after all
  // enquiries is given up.
  Bytes telegram = std::move(pending_.front());
  pending_.pop_front();
  SendReply(telegram);
  // Worked out again, since a server block taken during SendReply may have queued new replies.
  busy_ = !pending_.empty();
}

bool SerialDevice::SendReply(const Bytes& telegram) {
  const std::string text = ToHex(telegram);
  std::uint8_t check = 0;
  for (char c : text) check ^= static_cast<std::uint8_t>(c);
  check ^= line_.blockEnd;
  int enquiries = 0;
  // The budget counts enquiries that did not lead to an accepted block. With three allowed, two
  // unanswered ones leave one more try.
  while (!stop_ && enquiries < line_.enquiries) {
    if (core_.GetBehaviour().silent) return false;
    ++enquiries;
    Write(std::string(1, static_cast<char>(line_.enq)));
    // Wait for the acknowledgement of the enquiry; a crossing enquiry of the
    // server wins: the device acknowledges it, takes its block and tries again.
    bool acknowledged = false;
    bool yielded = false;
    std::uint8_t byte = 0;
    // Bytes other than an acknowledgement or enquiry are skipped, and each one restarts the
    // timeout.
    while (ReadByte(&byte, line_.ackTimeoutMs)) {
      if (byte == line_.ack) {
        acknowledged = true;
        break;
      }
      if (byte == line_.enq) {
        Write(std::string(1, static_cast<char>(line_.ack)));
        if (ReadByte(&byte, line_.ackTimeoutMs) && byte == line_.blockStart) ReadServerBlock();
        yielded = true;
        break;
      }
    }
    if (yielded) {
      // Giving way to the server is no failed attempt, so the enquiry is not counted.
      --enquiries;
      continue;
    }
    if (!acknowledged) continue;
    // Only a negative acknowledgement repeats the block under the same enquiry. Silence, another
    // byte or too many refusals lead back to a new enquiry.
    for (int send = 0; send < line_.blockSends && !stop_; ++send) {
      std::string block(1, static_cast<char>(line_.blockStart));
      block += text;
      block += static_cast<char>(line_.blockEnd);
      if (line_.lrc) {
        const bool wrong = core_.ConsumeWrongCheckByte();
        // Flipping the lowest bit guarantees a check byte that differs from the right one.
        block += static_cast<char>(wrong ? check ^ 0x01 : check);
      }
      Write(block);
      if (!ReadByte(&byte, line_.ackTimeoutMs)) break;  // no verdict: start over
      if (byte == line_.ack) return true;
      if (byte != line_.nak) break;
    }
  }
  return false;
}

// Polls every 5 ms until no reply is in hand and the core holds no spontaneous telegram. With ms
// at 0 it returns false without looking.
bool SerialDevice::WaitIdle(std::uint32_t ms) const {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (!busy_ && !core_.HasSpontaneous()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// ---- Hayes modem -------------------------------------------------------------

void SerialDevice::ModemAnswer(const std::string& text) {
  if (!modem_.answer) return;
  Write(modem_.crlf ? "\r\n" + text + "\r\n" : text + "\r");
}

void SerialDevice::ModemCommand(const std::string& received) {
  // Like a real modem, look for the attention characters and drop what precedes
  // them (an escape sequence sent while already in command mode, noise).
  const auto at = Upper(received).find("AT");
  // Cut from the text as received, so the record and the echo keep its upper and lower case.
  const std::string line = at == std::string::npos ? received : received.substr(at);
  {
    std::lock_guard guard(recordLock_);
    commands_.Add(line);
  }
  // A mute modem still records the command but goes no further, so it does not connect either.
  if (!modem_.answer) return;
  if (modem_.echo) Write(line + "\r");
  const std::string command = Upper(line);
  if (command.rfind("AT", 0) != 0) {
    ModemAnswer("ERROR");
    return;
  }
  const std::string rest = command.substr(2);
  // refuse is compared without the leading AT and without regard to case: "s0=1" refuses "ATS0=1".
  if (!modem_.refuse.empty() && rest == Upper(modem_.refuse)) {
    ModemAnswer("ERROR");
    return;
  }
  if (!rest.empty() && rest[0] == 'D') {
    ModemAnswer(modem_.dialAnswer);
    // The configured answer decides: "CONNECT 9600" opens the call, "NO CARRIER" leaves it closed.
    if (modem_.dialAnswer.rfind("CONNECT", 0) == 0) connected_ = true;
    return;
  }
  if (rest == "H" || rest == "H0") {
    if (connected_) ++hangUps_;
    connected_ = false;
  }
  ModemAnswer("OK");
}

// Switches between command mode, where bytes gather into a line, and data mode, where they feed
// the block protocol. connected_ tells whether a call is up, dataMode whether bytes belong to it;
// after +++ the call stays up, so a following ATH counts as a hang-up.
void SerialDevice::RunModem() {
  bool dataMode = false;
  int pluses = 0;
  while (!stop_) {
    if (dataMode && !connected_) dataMode = false;
    if (dataMode) {
      if (SendOrQueueSpontaneous()) continue;
      std::uint8_t byte = 0;
      if (!ReadByte(&byte, kPollMs)) continue;
      if (byte == '+') {
        // No pause is required around the pluses. Those inside a block do not count, because
        // ReadServerBlock consumes them.
        if (++pluses == 3) {
          pluses = 0;
          dataMode = false;
          ModemAnswer("OK");
        }
        continue;
      }
      pluses = 0;
      ServeDeviceByte(byte);
      continue;
    }
    std::uint8_t byte = 0;
    if (!ReadByte(&byte, kPollMs)) continue;
    if (byte == '\r' || byte == '\n') {
      // After a carriage return the line is empty, so a line feed behind it is ignored.
      if (!modemLine_.empty()) {
        const std::string line = modemLine_;
        modemLine_.clear();
        const bool wasConnected = connected_;
        ModemCommand(line);
        if (!wasConnected && connected_) dataMode = true;
      }
    } else if (modemLine_.size() < 200) {
      modemLine_ += static_cast<char>(byte);
    }
  }
}

std::vector<std::string> SerialDevice::ModemCommands() const {
  std::lock_guard guard(recordLock_);
  return commands_.Copy();
}

// ---- The record ----------------------------------------------------------------

std::vector<LineByte> SerialDevice::Line() const {
  std::lock_guard guard(recordLock_);
  return record_.Copy();
}

std::string SerialDevice::FromServer() const {
  std::lock_guard guard(recordLock_);
  std::string bytes;
  for (const auto& b : record_.Entries()) {
    if (b.fromServer) bytes += static_cast<char>(b.value);
  }
  return bytes;
}

std::string SerialDevice::FromDevice() const {
  std::lock_guard guard(recordLock_);
  std::string bytes;
  for (const auto& b : record_.Entries()) {
    if (!b.fromServer) bytes += static_cast<char>(b.value);
  }
  return bytes;
}

int SerialDevice::CountFromServer(std::uint8_t value) const {
  std::lock_guard guard(recordLock_);
  return fromServerCounts_[value];
}

// Record and counts are cleared together so that they agree; the modem commands are kept.
void SerialDevice::ClearLine() {
  std::lock_guard guard(recordLock_);
  record_.Clear();
  fromServerCounts_.fill(0);
}

bool SerialDevice::WaitForServerBytes(std::uint8_t value, int count, std::uint32_t ms) const {
  std::unique_lock guard(recordLock_);
  // The count runs from the last ClearLine, so bytes that came before this call also satisfy it.
  return recorded_.wait_for(guard, std::chrono::milliseconds(ms),
                            [&] { return fromServerCounts_[value] >= count; });
}

}  // namespace sim
