// CLumo58Mon: the protocol engine of one opened compact printer. It takes each
// request telegram of a client, performs it at once over the device's port as a
// series of byte frames and answers, and files a reply telegram under a new
// receive handle. Everything runs on the caller's thread; there is no thread of
// its own.
//
// Threads: the engine holds no lock of its own but serialises Send,
// ReceiveResponse and Abort with one mutex, so two client threads of one device
// never interleave on the line or in the reply map.
//
// Bounds: every buffer filled from the printer (status area, version reply) or
// from a request (pixel frame) is bounded; excess printer bytes are dropped while
// the answer is read on to its ETB, and pixel data that does not fit its frame is
// refused (156) with nothing sent. A request's steps, including the wait while
// the printer answers busy, end at its time-out.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/lumo58_frames.h"
#include "engine/lumo58_map.h"
#include "platform/clock.h"
#include "platform/wintypes.h"
#include "ports/serial/lumo58_serial.h"
#include "tavo_tel.h"

// What the engine needs to know of the device that owns it.
struct Lumo58DeviceInfo {
  std::string name;    // stands in the log texts
  int typ = 1;         // 1 serial, otherwise USB
  unsigned nummer = 1; // port number
  // A USB port skips printers whose path this answers true for (held by another
  // open device); none: every printer is free.
  std::function<bool(const std::string&)> usbPathInUse;
};

// What the printer's pixel memory was set up with for the image being built.
struct Lumo58ImageSetUp {
  BYTE compression = 0;
  WORD pixelsPerRow = 0;
  WORD lineCount = 0;
  bool operator==(const Lumo58ImageSetUp&) const = default;
};

// The printer's modes as GetMode reports them.
inline constexpr int LUMO58_MODE_EPSON = 0;
inline constexpr int LUMO58_MODE_INDUSTRY = 2;

class CLumo58Mon {
 public:
  // Builds the engine with a port chosen by the device's typ.
  explicit CLumo58Mon(const Lumo58DeviceInfo& device);
  // Builds the engine on a port given by the caller (owned from now on).
  CLumo58Mon(const Lumo58DeviceInfo& device, std::unique_ptr<CLumo58Serial> port);
  virtual ~CLumo58Mon();
  CLumo58Mon(const CLumo58Mon&) = delete;
  CLumo58Mon& operator=(const CLumo58Mon&) = delete;

  WORD Init();
  WORD Exit();
  // Performs the request; the request stays the caller's. *receiveHandle is 0
  // when no reply was filed.
  WORD Send(DWORD* receiveHandle, CTavoTel* request, LONG timeout);
  // Hands the filed reply to the caller (who frees it); 155 when unknown.
  WORD ReceiveResponse(DWORD receiveHandle, CTavoTel** reply, bool* more);
  // Frees the filed reply; 155 when unknown.
  WORD Abort(DWORD receiveHandle);

  CLumo58Serial* Port() const { return port_.get(); }
  size_t PendingReplies() const { return map_ ? map_->GetCount() : 0; }

 private:
  // Handlers.
  WORD Dispatch(WORD code, WORD access, CTavoTel* request, bool* handled);
  WORD ProcessPSL_03();
  WORD ProcessXCL_04();
  WORD GetVersion();
  WORD _ProcessGGL_C6(DWORD value);
  WORD _ProcessGGW_A2(WORD value);
  WORD _ProcessXCL_06(DWORD value);
  WORD ProcessSequence(CTavoTel* request);
  WORD ProcessPixelBlock(CTavoTel* request);
  // Walks a list telegram: each operand code (kept as listOperand_) goes to
  // `serve` with the offset it stood at, until the list's end code, the end of
  // the data, a time-out or a failure; the list is closed on every way out.
  WORD WalkList(CTavoTel* request, const std::function<WORD(WORD code, size_t at)>& serve);
  WORD _ProcessELT_00(CTavoTel* request);
  WORD WriteCommand(WORD code, CTavoTel* request);  // the write codes shared with lists
  WORD Offset(WORD code, LONG value);
  WORD StartImage(WORD result);

  // Exchanges.
  WORD CheckTimeout(WORD result) const;
  WORD WriteFrame(const Lumo58Frame& frame, const char* operation, bool pixelData = false);
  WORD Poll(BYTE* firstByte);
  WORD GetLumo58State();
  WORD EndTel();
  WORD WriteOffset();
  WORD WaitWhileBusy(WORD result);
  WORD ReadETB(BYTE* firstByte = nullptr);
  WORD ReadETBSerial(BYTE* firstByte);
  WORD ReadETBUsb();
  WORD InitLumo58();
  WORD GetMode(int* mode, LONG* rateLimit);
  WORD PollWithin(DWORD timeout);

  // Operand reads, bounded by the request.
  static bool ReadWord(CTavoTel* tel, WORD* value);
  static bool ReadLong(CTavoTel* tel, DWORD* value);

  Lumo58DeviceInfo device_;
  std::unique_ptr<CLumo58MapLongToTel> map_;
  std::unique_ptr<CLumo58Serial> port_;
  BYTE offsetA_ = 0x80;
  BYTE offsetB_ = 0x80;
  WORD listOperand_ = 0;
  WORD wordAnswer_ = 0;
  DWORD longAnswer_ = 0;
  std::string versionText_;
  WORD lineCount_ = 0;
  WORD pixelsPerRow_ = 0;
  LONG lineNumber_ = 0;
  BYTE compression_ = 0;
  bool newImage_ = false;
  // The set-up of the image being built, from its first block's answered set-up
  // frame until the print, a page clear (0xA207) or a lock read; none: the next
  // block starts a new image, whatever its start line.
  std::optional<Lumo58ImageSetUp> imageSetUp_;
  bool imageEnded_ = true;
  bool pixelMemoryReady_ = false;
  bool initialised_ = false;
  bool valuePending_ = false;
  LONG pendingValue_ = 0;
  std::array<BYTE, 16> statusArea_{};
  std::string versionReply_;

  // The request being performed: its time-out and the deadline it sets.
  LONG timeout_ = 0;
  std::uint64_t deadline_ = 0;  // platform::tick_ms() at which the request's time-out ends
  std::mutex requestLock_;
};

// Creates and destroys the engines of the devices; lives until the program ends.
class CLumo58MonFactory {
 public:
  static CLumo58MonFactory& Get();
  // Builds the engine into *engine and initialises it; the engine stays even when
  // Init fails. Answers Init's result.
  WORD Create(const Lumo58DeviceInfo& device, std::unique_ptr<CLumo58Mon>* engine);
  void Destroy(std::unique_ptr<CLumo58Mon>* engine);
};
