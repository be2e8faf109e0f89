// The simulated device's core (see device_core.h).
#include "sim/device_core.h"

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim/telegram_bytes.h"

namespace sim {

namespace {

// Empty data of a code's type: zeros for values, an empty block, an empty list.
Bytes EmptyData(std::uint16_t code) {
  // The type 6 list has a length word of 2, which counts just its end mark 40 02; the type 7 block
  // is a zero length word with nothing after it.
  switch (CodeType(code)) {
    case 1: return Bytes(2, 0);
    case 2: return Bytes(4, 0);
    case 3: return Bytes(6, 0);
    case 6: return {0x00, 0x02, 0x40, 0x02};
    case 7: return {0x00, 0x00};
    default: return {};
  }
}

// DefaultReplies gives these codes no answer. 0x3103 is also what FinalCodeFor returns for 0x3601,
// so it can pass in both directions.
bool IsAcknowledgement(std::uint16_t code) { return code == 0x3103 || code == 0x310F || code == kCodeAck; }

// The final answer code the server's rules expect for a read request, when it is
// not the request's own code.
std::optional<std::uint16_t> FinalCodeFor(const Bytes& request, std::uint16_t code) {
  // 0x9630 is answered with 0x9631 unless the request holds operand 0x9202; then the result is
  // empty and the answer keeps the request's code.
  switch (code) {
    case 0x3601: return 0x3103;
    case 0x3106: return 0x3601;
    case 0x7601:
    case 0x7602:
    case 0x7610: return 0x7600;
    case 0x9630: return HasOperand(request, 0x9202) ? std::optional<std::uint16_t>{} : 0x9631;
    case 0xD106: return 0xD100;
    case 0x7180: return 0x7780;
    default: return std::nullopt;
  }
}

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

bool ParseNumber(const std::string& text, std::uint32_t* value) {
  // Nine digits give at most 999999999, so the sum below cannot overflow 32 bits.
  if (text.empty() || text.size() > 9) return false;
  std::uint32_t v = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  *value = v;
  return true;
}

bool ParseSwitch(const std::string& text, bool* on) {
  if (text == "on") {
    *on = true;
  } else if (text == "off") {
    *on = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

DeviceCore::DeviceCore() = default;
DeviceCore::~DeviceCore() = default;

// Works in three stages: record the request and copy the settings under lock_, wait and run the
// handlers without it, then take it again for the default answer and the counters.
std::vector<Bytes> DeviceCore::HandleRequest(const Bytes& request) {
  std::vector<Handler> handlers;
  std::uint32_t delay = 0;
  {
    std::lock_guard guard(lock_);
    requests_.Add(request);
    ++counters_.requests;
    // The request is already recorded and counted here, even if it gets no answer. The length
    // check also protects DefaultReplies, which reads bytes 2 and 3 and uses the result of
    // CommandOf untested.
    if (behaviour_.silent || request.size() < 6) return {};
    // With a copy, handlers run while lock_ is free and can call the core's own locking methods;
    // one added meanwhile is first asked at the next request.
    handlers = handlers_;
    delay = behaviour_.answerDelayMs;
  }
  if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  std::vector<Bytes> replies;
  bool handled = false;
  // Handlers are asked in the order they were added, and the first to return true ends the search.
  for (auto& handler : handlers) {
    if (handler(request, &replies)) {
      handled = true;
      break;
    }
  }
  std::lock_guard guard(lock_);
  if (!handled) replies = DefaultReplies(request);
  counters_.replies += static_cast<int>(replies.size());
  return replies;
}

// Needs lock_ held and a request of at least 6 bytes. The order of the tests matters:
// acknowledgements, the version, writes, reads with another final code, and last the echo of a
// read.
std::vector<Bytes> DeviceCore::DefaultReplies(const Bytes& request) {
  const std::uint16_t code = *CommandOf(request);
  // The addresses are swapped for the way back: byte 3 of the request goes where QueueAlive puts
  // the device's address, byte 2 where it puts the server's.
  const std::uint8_t from = request[3];
  const std::uint8_t to = request[2];
  if (IsAcknowledgement(code)) {
    const auto data = CommandData(request);
    // Only a kCodeAck whose two data bytes, high byte first, name kCodeAlive counts as the answer
    // to an alive telegram.
    if (code == kCodeAck && data && data->size() == 2 && (((*data)[0] << 8) | (*data)[1]) == kCodeAlive) {
      ++counters_.aliveAcks;
    }
    return {};
  }
  if (code == kCodeVersion) return {TelegramBuilder(kCodeVersion, from, to).Block(version_).Build()};
  // A write is confirmed with kCodeAck carrying the written code as its data; the written values
  // are not stored here.
  if (IsWrite(request)) return {TelegramBuilder(kCodeAck, from, to).Word(code).Build()};
  // A read of 0x3601, for example, is answered as 0x3103, whose type 1 gives two zero bytes.
  if (const auto final = FinalCodeFor(request, code)) {
    return {TelegramBuilder(*final, from, to).Raw(EmptyData(*final)).Build()};
  }
  const auto data = CommandData(request);
  // Any other read gets its own data back, or the empty data of its type if CommandData finds
  // none.
  return {TelegramBuilder(code, from, to).Raw(data ? *data : EmptyData(code)).Build()};
}

// Hands out telegrams in the order they were queued and counts them when taken, not when queued.
std::optional<Bytes> DeviceCore::TakeSpontaneous() {
  std::lock_guard guard(lock_);
  if (spontaneous_.empty()) return std::nullopt;
  Bytes telegram = std::move(spontaneous_.front());
  spontaneous_.pop_front();
  ++counters_.spontaneous;
  return telegram;
}

// The result can be out of date once the lock is released, so TakeSpontaneous checks for an empty
// queue itself.
bool DeviceCore::HasSpontaneous() const {
  std::lock_guard guard(lock_);
  return !spontaneous_.empty();
}

Behaviour DeviceCore::GetBehaviour() const {
  std::lock_guard guard(lock_);
  return behaviour_;
}

// Replaces every setting at once, including what is left of the wrong check bytes; the setters
// below change one field and keep the others.
void DeviceCore::SetBehaviour(const Behaviour& behaviour) {
  std::lock_guard guard(lock_);
  behaviour_ = behaviour;
}

void DeviceCore::SetSilent(bool on) {
  std::lock_guard guard(lock_);
  behaviour_.silent = on;
}

void DeviceCore::SetOnlyBaud(std::uint32_t baud) {
  std::lock_guard guard(lock_);
  behaviour_.onlyBaud = baud;
}

void DeviceCore::SetWrongCheckBytes(int count) {
  std::lock_guard guard(lock_);
  behaviour_.wrongCheckBytes = count;
}

// Test and decrement share one lock, so two threads cannot use up the same count. After a count of
// 2, two calls return true and the third false.
bool DeviceCore::ConsumeWrongCheckByte() {
  std::lock_guard guard(lock_);
  if (behaviour_.wrongCheckBytes <= 0) return false;
  --behaviour_.wrongCheckBytes;
  return true;
}

void DeviceCore::SetAnswerDelay(std::uint32_t ms) {
  std::lock_guard guard(lock_);
  behaviour_.answerDelayMs = ms;
}

void DeviceCore::SetIgnoreBlocks(bool on) {
  std::lock_guard guard(lock_);
  behaviour_.ignoreBlocks = on;
}

void DeviceCore::SetSoftwareVersion(const std::string& version) {
  std::lock_guard guard(lock_);
  version_ = version;
}

std::string DeviceCore::GetSoftwareVersion() const {
  std::lock_guard guard(lock_);
  return version_;
}

void DeviceCore::SetAddresses(std::uint8_t device, std::uint8_t server) {
  std::lock_guard guard(lock_);
  deviceAddress_ = device;
  serverAddress_ = server;
}

void DeviceCore::QueueTelegram(const Bytes& telegram) {
  std::lock_guard guard(lock_);
  spontaneous_.push_back(telegram);
}

void DeviceCore::QueueAlive() {
  std::lock_guard guard(lock_);
  // The addresses are read now, so a later SetAddresses does not change an alive telegram already
  // queued.
  spontaneous_.push_back(TelegramBuilder(kCodeAlive, deviceAddress_, serverAddress_).Raw(EmptyData(kCodeAlive)).Build());
}

void DeviceCore::AddHandler(Handler handler) {
  std::lock_guard guard(lock_);
  handlers_.push_back(std::move(handler));
}

void DeviceCore::AddScriptHandler(ScriptHandler handler) {
  std::lock_guard guard(lock_);
  scriptHandlers_.push_back(std::move(handler));
}

// Takes no lock itself, because the setters it calls do. Empty and comment lines succeed without
// effect.
bool DeviceCore::ApplyScriptLine(const std::string& rawLine, std::string* error) {
  std::string line = rawLine;
  // A # cuts the line wherever it stands, so "version 1#2" sets the version 1.
  if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
  line = Trim(line);
  if (line.empty()) return true;
  const auto space = line.find_first_of(" \t");
  const std::string command = line.substr(0, space);
  const std::string argument = space == std::string::npos ? "" : Trim(line.substr(space));
  const auto fail = [&](const char* why) {
    if (error) *error = std::string(why) + ": " + line;
    return false;
  };
  bool on = false;
  std::uint32_t number = 0;
  if (command == "silent") {
    if (!ParseSwitch(argument, &on)) return fail("expected on or off");
    SetSilent(on);
  } else if (command == "ignore-blocks") {
    if (!ParseSwitch(argument, &on)) return fail("expected on or off");
    SetIgnoreBlocks(on);
  } else if (command == "only-baud") {
    if (!ParseNumber(argument, &number)) return fail("expected a rate");
    SetOnlyBaud(number);
  } else if (command == "wrong-check") {
    if (!ParseNumber(argument, &number) || number > 1000) return fail("expected a count");
    SetWrongCheckBytes(static_cast<int>(number));
  } else if (command == "delay") {
    if (!ParseNumber(argument, &number) || number > 600000) return fail("expected milliseconds");
    SetAnswerDelay(number);
  } else if (command == "version") {
    if (argument.empty()) return fail("expected a version text");
    SetSoftwareVersion(argument);
  } else if (command == "alive") {
    if (!argument.empty()) return fail("alive takes no argument");
    QueueAlive();
  } else if (command == "send") {
    const auto bytes = FromHex(argument);
    // QueueTelegram checks no length, so the 6-byte minimum is enforced here.
    if (!bytes || bytes->size() < 6) return fail("expected a telegram in hex");
    QueueTelegram(*bytes);
  } else {
    // Only commands not matched above get here, so a script handler cannot replace a built-in one.
    // The copy lets handlers run without lock_.
    std::vector<ScriptHandler> handlers;
    {
      std::lock_guard guard(lock_);
      handlers = scriptHandlers_;
    }
    for (auto& handler : handlers) {
      std::string why;
      const ScriptOutcome outcome = handler(command, argument, &why);
      // kApplied and kBad both end the search; any other outcome passes the line to the next
      // handler.
      if (outcome == ScriptOutcome::kApplied) return true;
      if (outcome == ScriptOutcome::kBad) return fail(why.c_str());
    }
    return fail("unknown command");
  }
  return true;
}

// Stops at the first bad line, but the lines before it stay applied. Blank and comment lines count
// too, so the number in the error matches the file.
bool DeviceCore::LoadScript(const std::string& path, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string why;
    if (!ApplyScriptLine(line, &why)) {
      if (error) *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

DeviceCounters DeviceCore::GetCounters() const {
  std::lock_guard guard(lock_);
  return counters_;
}

std::vector<Bytes> DeviceCore::GetRequests() const {
  std::lock_guard guard(lock_);
  return requests_.Copy();
}

}  // namespace sim
