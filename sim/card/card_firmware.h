// The simulated Profibus card's firmware: it works on the card's shared memory
// (the same file the vendor-library stand-in maps) from a thread of its own and
// plays what the card does: boot (banner, version, ready word), wait for the
// host's answer text, take requests in parts from the request area, answer them
// in parts through the answer area (split on request), keep the task-memory
// layout and the clock, and forget everything on a reset.
//
// Requests and answers are read and written through the "card view" of the
// memory: a byte at i is mem[i ^ 1], a 16-bit value is little-endian, a 32-bit
// value is high half first. A host that converts with the wrong descriptor shows
// up as wrong values here.
//
// Layers answered: 6100/4 task memory, 3700/51 and 3700/2 clock, 9000/1 echo
// (answers with the request's bytes), and through CardBus (card_bus.h) the
// telegram manager 4600, the system bus 1300 and the serial layer 1000; anything
// else gets the configured status and no data. Tests can override statuses, withhold answers and inject answers.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "card_bus.h"
#include "card_view.h"
#include "profibus_vendor/card_shm.h"

namespace pbcard {

inline constexpr std::uint16_t kEchoLayer = 9000;

class CardFirmware {
 public:
  struct Options {
    int card = 0;
    std::string banner = kDefaultBanner;
    std::string answer = kDefaultAnswer;
    std::uint32_t clock_value = 0x12345678;
    std::uint16_t reset_indicator = 0;
    std::uint16_t default_status = 0;
  };
  explicit CardFirmware(Options options);
  ~CardFirmware();
  CardFirmware(const CardFirmware&) = delete;
  CardFirmware& operator=(const CardFirmware&) = delete;

  // Creates the card file (the card is present) and starts the firmware thread.
  bool start();
  // Stops the thread and removes the card file (the card is absent).
  void stop();

  std::vector<std::string> trace() const;
  // Waits up to `ms` for a trace line that starts with `prefix`.
  bool wait_trace(const std::string& prefix, int ms) const;
  std::vector<SimRequest> requests() const;

  void set_status(std::uint16_t layer, std::uint16_t code, std::uint16_t status);
  void withhold(std::uint16_t layer, std::uint16_t code);
  // The card keeps its task-memory layout across resets: sub-function 1 is
  // answered 6164 and the card's task count (0x0098) reads `tasks`.
  void keep_task_memory(std::uint8_t tasks);
  void inject(SimAnswer answer);
  // The next answer to layer/code carries this status and these card-order bytes
  // in place of what the card would have answered.
  void override_answer(std::uint16_t layer, std::uint16_t code, std::uint16_t status, std::vector<std::uint8_t> data);
  // The telegram manager, stations and serial layer behind the firmware; `fn`
  // runs with the card's bus held.
  template <typename Fn>
  decltype(auto) with_bus(Fn fn) {
    std::lock_guard l(bus_mutex_);
    return fn(bus_);
  }
  std::uint32_t interrupts() const;
  CardShm* shm() { return map_ ? map_->get() : nullptr; }

 private:
  void run();
  void step();
  void take_request_part(std::uint8_t* area, std::uint16_t data_size);
  void handle(const SimRequest& r);
  void offer_answer();
  // Applies the tests' statuses and overrides, then queues the answer.
  void finish(SimAnswer a);
  void add_trace(std::string line);
  void forget();

  Options options_;
  std::unique_ptr<CardShmMap> map_;
  std::thread thread_;
  std::atomic<bool> stop_{false};

  mutable std::mutex mutex_;  // trace, requests, knobs, queued answers
  std::vector<std::string> trace_;
  std::vector<SimRequest> requests_;
  std::map<std::uint32_t, std::uint16_t> statuses_;
  std::set<std::uint32_t> withheld_;
  std::deque<SimAnswer> answers_;
  std::optional<std::uint8_t> kept_tasks_;
  std::map<std::uint32_t, SimAnswer> overrides_;

  std::mutex bus_mutex_;  // taken after the card memory's lock, never before
  CardBus bus_{[this](std::string line) { add_trace(std::move(line)); }};

  // Firmware state (thread only).
  std::uint32_t last_seq_ = 0;
  bool split_ = false;
  bool tasmem_done_ = false;
  SimRequest assembling_;
  bool assembling_active_ = false;
  std::optional<SimAnswer> current_;
  std::size_t part_ = 0;
  bool announced_ = false;
  std::uint16_t parts_taken_at_announce_ = 0;
};

}  // namespace pbcard
