// Access to a Profibus card's 8 KiB dual-port memory: the memory map, the lock on
// the card's control bytes, the interrupt, the card reset and start-up handshake,
// the two transfer layouts, and the protocol by which one request or one answer
// crosses the memory in parts. No threads of its own: the driver's sending and
// receiving threads and COM threads call in, for the same card at the same time.
//
// The control-byte lock is held by one host thread from DprLock to the matching
// DprUnlock (a per-card re-entrant mutex), so a lock span never interleaves with
// another thread's writes; nothing inside a span waits on another thread.
// Every length read from the card is checked against the data part and the
// announced total before bytes are copied.
#pragma once
#include <cstdint>
#include <string>

#include "format/dpr_errors.h"
#include "format/dpr_records.h"

namespace profibus {

// Memory map.
inline constexpr std::uint32_t kOffBanner = 0x0000;
inline constexpr std::uint32_t kOffAnswerText = 0x0014;
inline constexpr std::uint32_t kOffVersionMinor = 0x0034;
inline constexpr std::uint32_t kOffVersionMajor = 0x0035;
inline constexpr std::uint32_t kOffLifeCounter = 0x004A;
inline constexpr std::uint32_t kOffTaskCount = 0x004C;
inline constexpr std::uint32_t kOffHostFlag = 0x004E;
inline constexpr std::uint32_t kOffCardTaskCount = 0x0098;
inline constexpr std::uint32_t kOffResetIndicator = 0x1C04;
inline constexpr std::uint32_t kOffReadyWord = 0x1C06;
inline constexpr std::uint32_t kOffLockByte = 0x1FFC;
inline constexpr std::uint32_t kOffResetByte = 0x1FFD;
inline constexpr std::uint32_t kOffInterruptByte = 0x1FFE;
inline constexpr std::uint32_t kOffSelectByte = 0x1FFF;
// Control block of a transfer area.
inline constexpr std::uint32_t kCbSize = 112;
inline constexpr std::uint32_t kCbHostState = 0x36;
inline constexpr std::uint32_t kCbCardState = 0x38;
inline constexpr std::uint32_t kCbHeader = 0x3A;
inline constexpr std::uint32_t kCbAnswerParts = 0x46;
inline constexpr std::uint32_t kCbRequestParts = 0x48;
inline constexpr std::uint32_t kCbTotal = 0x6C;
inline constexpr std::uint32_t kCbPartLength = 0x6E;
inline constexpr std::uint32_t kCbData = 0x70;
// Layouts.
inline constexpr std::uint16_t kSingleAreaSize = 7168;
inline constexpr std::uint16_t kSingleDataSize = 7056;
inline constexpr std::uint16_t kSplitAreaSize = 3584;
inline constexpr std::uint16_t kSplitDataSize = 3472;
inline constexpr std::uint16_t kReadyMagic = 0x1234;

// The firmware's banner (20 characters) and the host's answer (18). The defaults
// are the simulated card's; a site may configure others.
void DprSetHandshakeTexts(const std::string& banner, const std::string& answer);

PbError DprLock(std::uint32_t area_start, int card);
PbError DprUnlock(std::uint32_t area_start, int card);
PbError DprInterruptCard(int card);
PbError NTMemGet(std::uint32_t area_start, std::uint32_t offset, void* buffer, std::uint32_t length, int card);
PbError NTMemPut(std::uint32_t area_start, std::uint32_t offset, const void* buffer, std::uint32_t length, int card);
PbError DprSetHostFlag(std::uint16_t value, int card);
PbError DprLifeCount(int card);
PbError DprBufAlloc(DprDataDesc& desc);
void DprBufFree(DprDataDesc& desc);
PbError DprGetVersion(std::uint8_t* major, std::uint8_t* minor, int card);
PbError DprResetCard(std::uint8_t result[2], int card);
PbError DprResetHandshake(int card);
PbError TasCheck(std::uint8_t task_count, int card);
void DprLayoutSplit(int card);
void DprLayoutSingle(int card);
PbError DprTestPutDpram(int card);
PbError DprPutDpram(const DprHeader& header, std::uint32_t wait_count, const DprDataDesc& desc, int card);
PbError DprGetDpram(DprHeader* header, std::uint32_t wait_count, DprDataDesc* desc, int card);

// The started flag: set by the handshake (and the service host), cleared by the
// card reset.
bool DprCardStarted(int card);
void DprSetCardStarted(int card, bool started);
// Resets the host-side state of a card (lock count, layout, counter); for a
// fresh start in tests and the fuzz target.
void DprResetHostState(int card);
// The data-part size of the layout in use.
std::uint16_t DprDataPartSize(int card);
// The control-byte lock's nesting count (0 whenever no operation holds it).
int DprLockCount(int card);

// Holds the control-byte lock for a scope.
class DprLockGuard {
 public:
  explicit DprLockGuard(int card) : card_(card), result_(DprLock(0, card)) {}
  ~DprLockGuard() { DprUnlock(0, card_); }
  DprLockGuard(const DprLockGuard&) = delete;
  DprLockGuard& operator=(const DprLockGuard&) = delete;
  PbError result() const { return result_; }

 private:
  int card_;
  PbError result_;
};

}  // namespace profibus
