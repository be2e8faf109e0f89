// What lies behind the simulated card's firmware: its telegram manager (layer
// 4600) and system-bus set-up (1300), the stations on the bus, and a small serial
// layer (1000). The firmware hands each complete request here and sends what comes
// back; requests that wait for data (a PC receive queue, a connection) stay pending
// until a station's telegram arrives or their flow-control time runs out.
//
// Stations are the shared telegram-level device model (sim::DeviceCore), one per
// bus address: a sent telegram goes to the station at its destination address, and
// its replies wait in PC receive queue 484 for the host to fetch.
//
// Card handles of connections start at 0x0301, above 255, so that a host mixing up
// its 8-bit handles and the card's shows up at once.
//
// Not thread-safe by itself: the firmware calls it from its own thread only, and
// tests reach it through the firmware's locked accessors.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "card_view.h"
#include "sim/device_core.h"

namespace pbcard {

inline constexpr std::uint16_t kPcQueue = 484;
inline constexpr std::uint16_t kFirstCardHandle = 0x0301;
// Statuses of this card (the host passes them through).
inline constexpr std::uint16_t kStUnknownConnection = 4606;
inline constexpr std::uint16_t kStStationAbsent = 4613;
inline constexpr std::uint16_t kStQueueEmpty = 4622;
inline constexpr std::uint16_t kStLsapTaken = 1054;

class CardBus {
 public:
  using Clock = std::chrono::steady_clock;
  using Trace = std::function<void(std::string)>;

  explicit CardBus(Trace trace) : trace_(std::move(trace)) {}

  static bool handles(std::uint16_t layer) { return layer == 4600 || layer == 1300 || layer == 1000; }
  // Takes one request; answers now go to `out`, or it stays pending.
  void take(const SimRequest& r, std::vector<SimAnswer>& out);
  // Answers pending requests whose data arrived or whose time ran out.
  void poll(std::vector<SimAnswer>& out);
  // A card reset: connections, queues, pending requests and serial state go.
  void reset();

  // ---- Set-up by tests.
  sim::DeviceCore& station(std::uint8_t address);
  // The per-station errors of a 4600/53 answer (count = size).
  void set_send_errors(std::vector<std::uint16_t> errors) { send_errors_ = std::move(errors); }
  // The station list of channel `chan` (1000/5 sub-function 256), card-order bytes.
  void set_station_list(std::uint8_t chan, std::vector<std::uint8_t> data) { station_lists_[chan] = std::move(data); }
  // A telegram waiting in a PC receive queue as if a station had sent it.
  void queue_telegram(std::uint8_t from, std::uint16_t connection, std::vector<std::uint8_t> data);
  std::set<std::uint16_t> connections() const;

 private:
  struct Telegram {
    std::uint8_t from = 0;
    std::uint16_t connection = 0xFFFF;
    std::vector<std::uint8_t> data;
  };
  struct Pending {
    SimRequest request;
    Clock::time_point deadline;
  };
  void telegram_manager(const SimRequest& r, SimAnswer& a, std::vector<SimAnswer>& out, bool& pending);
  void system_bus(const SimRequest& r, SimAnswer& a);
  void serial(const SimRequest& r, SimAnswer& a);
  void send(const SimRequest& r, SimAnswer& a);
  bool fetch(const SimRequest& r, SimAnswer& a);
  void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Trace trace_;
  std::map<std::uint8_t, std::unique_ptr<sim::DeviceCore>> stations_;
  std::map<std::uint16_t, std::uint8_t> connections_;  // card handle -> station
  std::uint16_t next_handle_ = kFirstCardHandle;
  std::deque<Telegram> queue_;
  std::vector<Pending> pending_;
  std::vector<std::uint16_t> send_errors_;
  std::map<std::uint8_t, std::vector<std::uint8_t>> station_lists_;
  std::set<std::uint8_t> lsaps_taken_;
  std::map<std::uint16_t, std::vector<std::uint8_t>> put_frames_;  // invoke handle -> frame
  std::uint16_t next_invoke_ = 1;
  std::deque<std::vector<std::uint8_t>> serial_frames_;  // sent frames, looped back
};

}  // namespace pbcard
