// The simulated device's core: what a label printer answers, independent of the
// line it is reached over. A transport (serial block protocol, TCP/IP, USB) takes
// the raw bytes of one request telegram off its line, hands them to
// HandleRequest, and puts the reply telegrams it gets back on the line in order;
// it also polls TakeSpontaneous for telegrams the device sends on its own (alive
// messages, telegrams a test or script asked for).
//
// By default every request is answered so that the server's response rules take
// the answer as final:
// - an acknowledgement (0x3103, 0x310F, 0x4100) from the server is not answered;
// - the software-version request 0x970C is answered with 0x970C holding the
//   version text;
// - a write request (header byte 0 bit 6 set) with 0x4100 whose value is the
//   request's command code (result 0 of the write);
// - a read request with a reply of the request's own command code and data, except
//   where the server's rules expect another final code (0x3601 -> 0x3103,
//   0x3106 -> 0x3601, 0x7601/0x7602/0x7610 -> 0x7600, 0x9631 after 0x9630 without
//   0x9202, 0xD106 -> 0xD100, 0x7180 -> 0x7780);
// - 0x4100 with 0xA200 (the server's alive acknowledgement) is counted, not answered.
// Replies carry the device's address in byte 2 and the server's in byte 3 (the
// request's bytes 3 and 2).
//
// Behaviour switches (set by a test, or by a script file: see LoadScript) change
// that: silence, an answer delay, telegrams to send, and switches only a line
// transport looks at (the one baud rate the device answers at, wrong check bytes).
// Handlers added with AddHandler see each request first; a fuller device model
// (the printer model of printer_model.h) plugs in there, and its own script
// lines come through AddScriptHandler.
//
// Threads: every member may be called from any thread; the core locks itself.
// Handlers run on the transport's thread without the core's lock held.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/kept_record.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// Switches a transport consults; all off by default.
struct Behaviour {
  bool silent = false;            // answer nothing (line transports: not even the protocol)
  std::uint32_t onlyBaud = 0;     // line transports: answer only at this rate; 0 any rate
  int wrongCheckBytes = 0;        // line transports: this many next blocks with a wrong check byte
  std::uint32_t answerDelayMs = 0;  // wait this long before each answer
  bool ignoreBlocks = false;      // line transports: acknowledge enquiries, never a block
};

// What the core has seen; for tests and the program's report.
struct DeviceCounters {
  int requests = 0;     // requests handed to HandleRequest
  int replies = 0;      // reply telegrams answered
  int aliveAcks = 0;    // 0x4100 0xA200 received
  int spontaneous = 0;  // telegrams taken through TakeSpontaneous
};

// What a device model's script handler made of a script line.
enum class ScriptOutcome { kNotMine, kApplied, kBad };

class DeviceCore {
 public:
  // A request handler: answers true when it handled the request (its replies, maybe
  // none, appended to *replies); false leaves the request to the next handler and
  // finally to the default answers.
  using Handler = std::function<bool(const Bytes& request, std::vector<Bytes>* replies)>;
  // A script handler: a device model's own script commands (the line's first word
  // and the rest, trimmed); *why says what is wrong with a bad line.
  using ScriptHandler =
      std::function<ScriptOutcome(const std::string& command, const std::string& argument, std::string* why)>;

  DeviceCore();
  ~DeviceCore();
  DeviceCore(const DeviceCore&) = delete;
  DeviceCore& operator=(const DeviceCore&) = delete;

  // The replies to one request, in order (empty when silent or nothing to answer).
  // The request's bytes run from header byte 0; shorter than 6 bytes is no request
  // and gets no answer.
  std::vector<Bytes> HandleRequest(const Bytes& request);
  // The next telegram the device sends on its own, or nothing.
  std::optional<Bytes> TakeSpontaneous();
  bool HasSpontaneous() const;

  // ---- Behaviour.
  Behaviour GetBehaviour() const;
  void SetBehaviour(const Behaviour& behaviour);
  void SetSilent(bool on);
  void SetOnlyBaud(std::uint32_t baud);
  void SetWrongCheckBytes(int count);
  // Takes one wrong check byte off the count; true when this block is to get one.
  bool ConsumeWrongCheckByte();
  void SetAnswerDelay(std::uint32_t ms);
  void SetIgnoreBlocks(bool on);
  // The version text of the 0x970C answer ("7.10" by default).
  void SetSoftwareVersion(const std::string& version);
  std::string GetSoftwareVersion() const;
  // The device's own bus address and the server's, used in spontaneous telegrams
  // (replies take them from the request). Defaults 1 and 0.
  void SetAddresses(std::uint8_t device, std::uint8_t server);
  // Queues a telegram to send on its own (raw bytes from header byte 0).
  void QueueTelegram(const Bytes& telegram);
  // Queues an alive message (0xA200).
  void QueueAlive();
  void AddHandler(Handler handler);
  // Script lines the core does not know go to these handlers, in order.
  void AddScriptHandler(ScriptHandler handler);

  // Reads switches and telegrams from a script file, one command a line ('#' starts
  // a comment): "silent on|off", "only-baud <rate>", "wrong-check <count>",
  // "delay <ms>", "ignore-blocks on|off", "version <text>", "alive",
  // "send <hex telegram>", and those of the script handlers. False with *error
  // naming the line on a bad line; the lines before it are applied.
  bool LoadScript(const std::string& path, std::string* error);
  bool ApplyScriptLine(const std::string& line, std::string* error);

  // ---- What was seen.
  DeviceCounters GetCounters() const;
  // The requests handed in, in order: the newest kRequestsKept, at most
  // kRequestBytesKept bytes of them (a device serving many jobs does not grow).
  static constexpr std::size_t kRequestsKept = 1024;
  static constexpr std::size_t kRequestBytesKept = 262144;
  std::vector<Bytes> GetRequests() const;

 private:
  std::vector<Bytes> DefaultReplies(const Bytes& request);

  mutable std::mutex lock_;
  Behaviour behaviour_;
  std::string version_ = "7.10";
  std::uint8_t deviceAddress_ = 1;
  std::uint8_t serverAddress_ = 0;
  std::deque<Bytes> spontaneous_;
  std::vector<Handler> handlers_;
  std::vector<ScriptHandler> scriptHandlers_;
  KeptRecord<Bytes> requests_{kRequestsKept, kRequestBytesKept};
  DeviceCounters counters_;
};

}  // namespace sim
