// pbcardsim: the simulated Profibus cards as a process of their own. Each card
// number on the command line gets a card file under the machine root and its
// firmware; the process runs until it is told to stop (SIGTERM or SIGINT), then
// removes the card files, so the cards are absent again. Each "--station <address>"
// puts a simulated device at that bus address on every card; "--trace <file>" writes
// every card's trace there when the process stops, one line "<card>: <line>" each;
// "--dump <file>" writes there, when the process stops, every telegram a station
// received, station by station in the order they arrived: one line
// "<card> <address> <hex bytes>" each.
//
//   pbcardsim [--station 5 ...] [--trace file] [--dump file] 0 [1 ...]
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "card_firmware.h"

namespace {
volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pbcardsim [--station address ...] [--trace file] [--dump file] card [card ...]\n");
    return 2;
  }
  std::vector<std::unique_ptr<pbcard::CardFirmware>> cards;
  std::vector<int> card_numbers;
  std::vector<std::uint8_t> stations;
  std::string trace_path;
  std::string dump_path;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--trace" && i + 1 < argc) {
      trace_path = argv[++i];
      continue;
    }
    if (std::string(argv[i]) == "--dump" && i + 1 < argc) {
      dump_path = argv[++i];
      continue;
    }
    if (std::string(argv[i]) == "--station") {
      char* end = nullptr;
      long a = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
      if (!end || *end || a < 0 || a > 126) {
        std::fprintf(stderr, "pbcardsim: bad station address\n");
        return 2;
      }
      stations.push_back(static_cast<std::uint8_t>(a));
      ++i;
      continue;
    }
    char* end = nullptr;
    long n = std::strtol(argv[i], &end, 10);
    if (!end || *end || n < 0 || n > 7) {
      std::fprintf(stderr, "pbcardsim: bad card number %s\n", argv[i]);
      return 2;
    }
    pbcard::CardFirmware::Options o;
    o.card = static_cast<int>(n);
    auto fw = std::make_unique<pbcard::CardFirmware>(o);
    if (!fw->start()) {
      std::fprintf(stderr, "pbcardsim: cannot create card %ld\n", n);
      return 1;
    }
    for (std::uint8_t a : stations) fw->with_bus([a](pbcard::CardBus& bus) -> sim::DeviceCore& { return bus.station(a); });
    cards.push_back(std::move(fw));
    card_numbers.push_back(static_cast<int>(n));
  }
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  std::printf("ready\n");
  std::fflush(stdout);
  while (!g_stop) pause();
  for (auto& c : cards) c->stop();
  if (!trace_path.empty()) {
    std::ofstream out(trace_path, std::ios::trunc);
    for (std::size_t i = 0; i < cards.size(); ++i)
      for (const std::string& line : cards[i]->trace()) out << card_numbers[i] << ": " << line << "\n";
  }
  if (!dump_path.empty()) {
    std::ofstream out(dump_path, std::ios::trunc);
    for (std::size_t i = 0; i < cards.size(); ++i)
      for (std::uint8_t a : stations) {
        const auto received = cards[i]->with_bus([a](pbcard::CardBus& bus) { return bus.station(a).GetRequests(); });
        for (const auto& telegram : received) {
          out << card_numbers[i] << " " << static_cast<int>(a) << " ";
          static const char kHex[] = "0123456789ABCDEF";
          for (std::uint8_t b : telegram) out << kHex[b >> 4] << kHex[b & 15];
          out << "\n";
        }
      }
  }
  return 0;
}
