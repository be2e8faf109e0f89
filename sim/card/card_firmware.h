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
// (answers with the request's bytes); anything else gets the configured status
// and no data. Tests can override statuses, withhold answers and inject answers.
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

#include "profibus_vendor/card_shm.h"

namespace pbcard {

inline constexpr std::uint16_t kEchoLayer = 9000;

struct SimHeader {
  std::int16_t handle = 0;
  std::uint16_t status = 0;
  std::uint16_t layer = 0;
  std::uint16_t code = 0;
};

struct SimRequest {
  SimHeader header;
  std::vector<std::uint8_t> data;  // as the host wrote it (card order)
  // Card-view reads of the data.
  std::uint8_t byte(std::size_t i) const { return (i ^ 1) < data.size() ? data[i ^ 1] : 0; }
  std::uint16_t u16(std::size_t i) const;
  std::uint32_t u32(std::size_t i) const { return (std::uint32_t{u16(i)} << 16) | u16(i + 2); }
};

struct SimAnswer {
  SimHeader header;
  std::vector<std::uint8_t> data;       // in card order, as the host will read it
  std::optional<std::uint16_t> total;   // announced total (default: data size)
};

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
  std::uint32_t interrupts() const;
  CardShm* shm() { return map_ ? map_->get() : nullptr; }

 private:
  void run();
  void step();
  void take_request_part(std::uint8_t* area, std::uint16_t data_size);
  void handle(const SimRequest& r);
  void offer_answer();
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
