// The shared memory of one simulated Profibus card: its 8 KiB dual-port window and
// a side page that the vendor-library stand-in (libProfibus.so) and the simulated
// firmware (sim/card) both map. The file lives at
// "<ORVANTA_ROOT>/pbcard/card<N>.mem"; it exists while the card is present.
//
// Every access to the window and the side page happens under the side page's
// process-shared mutex, so a copy is never torn and the firmware sees each host
// write whole. The side page also carries the few things the vendor library does
// at once on a host write (reset pulse, interrupt count, keeping the banner while
// the card boots), the firmware's banner, and counters the tests read.
#pragma once
#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pbcard {

inline constexpr std::size_t kMemSize = 8192;
inline constexpr std::size_t kBannerSize = 20;
inline constexpr std::size_t kAnswerSize = 18;
inline constexpr std::uint32_t kMagic = 0x50424331;  // layout version of the file

// Firmware states, kept in the side page.
enum class CardState : std::uint32_t { booting = 0, running = 1, halted = 2 };

struct SidePage {
  pthread_mutex_t mutex;
  std::uint32_t magic;
  CardState state;
  std::uint32_t reset_epoch;  // +1 per reset pulse
  std::uint32_t interrupts;   // host interrupts (1 written to 0x1FFE)
  std::uint32_t zero_fills;   // 7168-byte writes at 0
  std::uint32_t handshakes;   // host answers to the banner that started the card
  // Order stamps of the latest host events, so the firmware can trace them in
  // the order they happened even when several fall between two of its polls.
  std::uint32_t seq;
  std::uint32_t seq_halt, seq_release, seq_zero_fill, seq_counter, seq_handshake;
  std::uint16_t counter;      // the last value the host wrote to the ready word
  std::uint32_t puts;
  std::uint32_t gets;
  std::uint32_t fail_puts;    // the next n puts fail (fault knob)
  std::uint32_t fail_gets;    // the next n gets fail (fault knob)
  std::uint8_t version_major;
  std::uint8_t version_minor;
  std::uint16_t ready_word_on_boot;  // written at 0x1C06 on boot (0x1234)
  std::uint16_t reset_indicator;     // written at 0x1C04 on boot (0: pulses allowed)
  char banner[kBannerSize];
  char answer[kAnswerSize];
};

struct CardShm {
  std::uint8_t mem[kMemSize];
  SidePage side;
};

// "<root>/pbcard/card<N>.mem", the root from ORVANTA_ROOT (empty when unset).
std::string card_shm_path(int card);

// A mapping of one card's file; unmapped when the object goes.
class CardShmMap {
 public:
  // Maps an existing card file; null when the card is absent or the file is not
  // a card file.
  static std::unique_ptr<CardShmMap> open(int card);
  // Creates (or re-creates) the card file for the firmware, with the banner and
  // answer texts, booting.
  static std::unique_ptr<CardShmMap> create(int card, const std::string& banner,
                                            const std::string& answer);
  ~CardShmMap();
  CardShmMap(const CardShmMap&) = delete;
  CardShmMap& operator=(const CardShmMap&) = delete;

  CardShm* get() { return shm_; }
  const std::string& path() const { return path_; }
  // False once the mapped file has been removed (the card has gone, or was
  // replaced by a new file): the mapping then reaches no card.
  bool present() const;

 private:
  CardShmMap(CardShm* shm, std::string path, int fd) : shm_(shm), path_(std::move(path)), fd_(fd) {}
  CardShm* shm_;
  std::string path_;
  int fd_;  // the mapped file, kept open to tell whether it is still there
};

// Holds the side page's mutex (robust: a dead holder's lock is taken over).
class ShmLock {
 public:
  explicit ShmLock(CardShm* shm);
  ~ShmLock();
  ShmLock(const ShmLock&) = delete;
  ShmLock& operator=(const ShmLock&) = delete;

 private:
  CardShm* shm_;
};

// Writes the banner and the version into the window (called while booting, under
// the lock).
void write_boot_image(CardShm* shm);

// The texts a fresh simulated card uses unless told otherwise.
inline constexpr const char* kDefaultBanner = "PCI-DP-BUS  CARD-FW ";   // 20 characters
inline constexpr const char* kDefaultAnswer = "HOST-ACK 2001/0501";      // 18 characters

}  // namespace pbcard
