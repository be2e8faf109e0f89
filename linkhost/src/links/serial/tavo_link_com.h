// The link over a serial port (COM port): it opens and configures the port,
// starts the serial block protocol's sender and receiver threads, keeps the ten
// fixed event telegrams and the response queue the two threads talk through, and
// a ring of the latest sender and receiver state lines for error reports.
//
// Kinds (the link settings' kind number): 1 device protocol, 4 terminal and 8
// modem start a sender and a receiver; 3 scanner and 6 height gauge a receiver
// only; any other kind is refused with 301. What the threads then do on the line
// (device protocol, scanner, terminal, height gauge) follows the device's link type
// (CTavoLink::GetDeviceKind), which may differ from the kind number. A port that cannot be opened or set
// up gives 300.
//
// The sender and receiver threads are made by the thread makers the link is
// given (CTavoLinkComThreads); a link without the makers its kind needs does not
// start (300), since nothing would take its telegrams. The modem link derives from this class and overrides the port hooks.
//
// Threads: Init and Exit run under the device manager's lock. The sender writes
// and the receiver reads the same port at once; the state trace is written by
// both (a slot is claimed under the trace lock, its text written after).
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "settings/config_link_com.h"
#include "platform/serial.h"
#include "platform/source_position.h"
#include "platform/wintypes.h"
#include "links/tavo_link.h"
#include "tavo_sync.h"
#include "tavo_tel.h"

class CTavoLinkCom;

// A serial protocol thread as the link sees it.
class CTavoLinkThread {
 public:
  virtual ~CTavoLinkThread() = default;
  // Starts the thread under `name`; false when it did not start.
  virtual bool Start(const std::string& name) = 0;
  virtual void SetPriorityAboveNormal() = 0;
  // Asks the thread to end and wakes it.
  virtual void RequestTermination() = 0;
  // Waits without limit for the thread's end.
  virtual void WaitForEnd() = 0;
};

// Makers of the serial sender and receiver for a link; either may be empty.
struct CTavoLinkComThreads {
  std::function<std::unique_ptr<CTavoLinkThread>(CTavoLinkCom&)> makeSender;
  std::function<std::unique_ptr<CTavoLinkThread>(CTavoLinkCom&)> makeReceiver;
};

inline constexpr int TAVO_EVENT_TELS = 10;
inline constexpr int TAVO_STATE_TRACE_SLOTS = 100;
inline constexpr int TAVO_STATE_TRACE_TEXT = 200;

// The rate of the baud-rate search list: 0 115200, 1 57600, 2 38400, 3 19200,
// 4 9600; any other index 0.
DWORD BaudrateByIndex(int index);

class CTavoLinkCom : public CTavoLink {
 public:
  CTavoLinkCom(CTavoConfigLinkCom* settings, CTavoLinkComThreads threads = {});
  ~CTavoLinkCom() override;

  // Opens the port and starts the threads: 0, 300, 301 or AfterOpenComPort's result.
  WORD Init() override;
  // Stops the threads and closes the port; 0.
  WORD Exit() override;
  // Called when the port is open and configured; 0 continues the start.
  virtual WORD AfterOpenComPort() { return 0; }
  // Called before the port is closed.
  virtual void BeforeCloseComPort() {}

  WORD OpenComPort();
  WORD CloseComPort();
  // Sets only the line's baud rate (the settings keep theirs): 0, or 300.
  WORD SetBaudrate(DWORD baudrate);

  void PutSendTelHead(CTavoTel* tel) { SendQueue().PutHead(tel); }
  void PutResponseHead(CTavoTel* tel) { responseQueue_.PutHead(tel); }
  void PutResponse(CTavoTel* tel) { responseQueue_.Put(tel); }
  CTavoTel* GetResponse(DWORD ms) { return responseQueue_.Get(ms); }

  // Records a receiver or sender state line in the ring.
  void TraceReceiverState(WORD state, BYTE character, bool timeout, bool overrun);
  void TraceSenderState(WORD state, WORD event);
  // Writes the ring to the error log (DEBUG entries), newest slot first.
  void DumpStateTrace(platform::SourcePosition where = platform::SourcePosition::current());
  // Claims the next slot of the ring: the slot is the trace index, which then
  // moves on (to 0 after 99).
  int NextTraceSlot();
  int GetTraceIndex() const;
  const char* GetTraceSlot(int slot) const { return stateTrace_[slot].data(); }

  // The event telegram of a field position 0 to 9 (its event code is set when a
  // sender starts: 2, 1, 3, 4, 5, 6, 7, 8, 9, 10 in field order).
  CTavoTel* EventTel(int index) { return &eventTels_[index]; }
  SHORT& RetryCounter() { return retryCounter_; }
  // Held while an event telegram is put into either queue, so that the test of
  // whether it still waits somewhere and the put are one step (com_protocol.h).
  std::mutex& EventLock() { return eventLock_; }
  CTavoConfigLinkCom* GetComSettings() const { return comSettings_; }
  platform::SerialPort& Port() { return port_; }
  bool HasSender() const { return sender_ != nullptr; }
  bool HasReceiver() const { return receiver_ != nullptr; }
  // The port number, the link number of the serial link's log entries.
  int GetLogLinkNumber() const { return comSettings_ ? comSettings_->GetNummer() : -1; }

 private:
  bool StartThread(std::unique_ptr<CTavoLinkThread>& thread,
                   const std::function<std::unique_ptr<CTavoLinkThread>(CTavoLinkCom&)>& maker,
                   const char* prefix);
  void StopThread(std::unique_ptr<CTavoLinkThread>& thread);

  std::array<CTavoTel, TAVO_EVENT_TELS> eventTels_;
  SHORT retryCounter_ = 0;
  std::mutex eventLock_;
  std::unique_ptr<CTavoCriticalSection> traceLock_;
  std::unique_ptr<CTavoCriticalSection> dumpLock_;
  CTavoConfigLinkCom* comSettings_;  // not owned
  CTavoLinkComThreads threadMakers_;
  std::unique_ptr<CTavoLinkThread> sender_;
  std::unique_ptr<CTavoLinkThread> receiver_;
  CTavoLinkQueue responseQueue_;
  platform::SerialPort port_;
  std::array<std::array<char, TAVO_STATE_TRACE_TEXT>, TAVO_STATE_TRACE_SLOTS> stateTrace_{};
  int traceIndex_ = 0;
};
