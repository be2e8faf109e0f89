// The serial port link (see tavo_link_com.h).
#include "links/serial/tavo_link_com.h"
#include "linkhost/tavo_driver_results.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/errors.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "linkhost/tavo_driver_results.h"

namespace {

// Runs a serial port link from opening the port to stopping its threads, and keeps a ring of state
// lines for diagnosis. Init checks the kind and the thread makers, opens and configures the port,
// and only then starts the threads; a failure at any step undoes the earlier ones. Exit goes the
// other way: threads first, then port, then send queue. Protocol work is left to the threads,
// which reach the port, queues and event telegrams through the link.
constexpr SHORT kEventCodes[TAVO_EVENT_TELS] = {2, 1, 3, 4, 5, 6, 7, 8, 9, 10};
constexpr BYTE kEventCharacter = 0x05;

bool IsSenderKind(INT kind) { return kind == 1 || kind == 4 || kind == 8; }
bool IsReceiverOnlyKind(INT kind) { return kind == 3 || kind == 6; }

}  // namespace

DWORD BaudrateByIndex(int index) {
  static constexpr DWORD kRates[] = {115200, 57600, 38400, 19200, 9600};
  // An index past the table, such as 5, gives 0 rather than a rate, so a caller stepping through
  // the list can tell where it ends.
  if (index < 0 || index >= static_cast<int>(std::size(kRates))) return 0;
  return kRates[index];
}

CTavoLinkCom::CTavoLinkCom(CTavoConfigLinkCom* settings, CTavoLinkComThreads threads)
    : CTavoLink(settings),
      traceLock_(std::make_unique<CTavoCriticalSection>()),
      dumpLock_(std::make_unique<CTavoCriticalSection>()),
      comSettings_(settings),
      threadMakers_(std::move(threads)),
      responseQueue_("LinkComResponseQueue(" + std::string(GetDeviceName()) + ")") {}

CTavoLinkCom::~CTavoLinkCom() {
  // The threads are stopped by Exit; a link deleted without it must not leave them
  // running on a dead object.
  StopThread(sender_);
  StopThread(receiver_);
  // The send queue may hold this link's event telegrams: empty it while they exist.
  StopSendQueue();
  responseQueue_.Close(TAVO_RC_TRANSFER);
}

WORD CTavoLinkCom::Init() {
  const INT kind = GetKind();
  if (!IsSenderKind(kind) && !IsReceiverOnlyKind(kind)) {
    TavoLogAt("CTavoLinkCom::Init(): invalid link type", TAVO_LOG_ERROR, true, GetLogLinkNumber());
    return TAVO_RC_LINK_KIND;
  }
  // Without the protocol's threads nothing would ever take a telegram from the send
  // queue, and a device would wait for ever on its first request.
  if (!threadMakers_.makeReceiver || (IsSenderKind(kind) && !threadMakers_.makeSender)) {
    TavoLogAt("CTavoLinkCom::Init(): serial protocol not available", TAVO_LOG_ERROR, true, GetLogLinkNumber());
    return TAVO_RC_LINK_START;
  }
  // The port is opened before either thread exists, so a thread never runs on an unconfigured
  // line.
  const WORD rc = OpenComPort();
  if (rc != 0) {
    TavoLogAt("CTavoLinkCom::Init(): interface configuration error", TAVO_LOG_ERROR, true, GetLogLinkNumber());
    sender_.reset();
    receiver_.reset();
    std::lock_guard guard(*traceLock_);
    traceIndex_ = 0;
    return rc;
  }
  bool started = true;
  if (IsSenderKind(kind)) {
    // Field position and event code differ at the start: position 0 carries code 2 and position 1
    // code 1, and from position 2 on the code is the position plus one. The codes must be in place
    // before the sender starts.
    for (int i = 0; i < TAVO_EVENT_TELS; ++i) eventTels_[i].eventCode = kEventCodes[i];
    started = StartThread(sender_, threadMakers_.makeSender, "ComSenderThread(");
  }
  // The receiver is started even when the sender failed; the flag can only turn false here, so one
  // failure is enough to undo both below.
  if (!StartThread(receiver_, threadMakers_.makeReceiver, "ComReceiverThread(")) started = false;
  if (!started) {
    // Nothing would take a telegram from the send queue or read the line: the
    // device's first request would wait for ever. The link does not start.
    TavoLogAt("CTavoLinkCom::Init(): serial protocol thread did not start", TAVO_LOG_ERROR, true, GetLogLinkNumber());
    // StopThread ignores an empty pointer, so this works whichever of the two was made.
    StopThread(sender_);
    StopThread(receiver_);
    CloseComPort();
  }
  std::lock_guard guard(*traceLock_);
  // Only the position restarts; lines of an earlier run stay in their slots until they are
  // overwritten.
  traceIndex_ = 0;
  return started ? 0 : TAVO_RC_THREAD_START;
}

bool CTavoLinkCom::StartThread(std::unique_ptr<CTavoLinkThread>& thread,
                               const std::function<std::unique_ptr<CTavoLinkThread>(CTavoLinkCom&)>& maker,
                               const char* prefix) {
  if (!maker) return false;
  thread = maker(*this);
  if (!thread) return false;
  // The thread object stays in the caller's pointer even when the start fails, which leaves its
  // cleanup to StopThread.
  const bool started = thread->Start(std::string(prefix) + GetDeviceName() + ")");
  thread->SetPriorityAboveNormal();
  return started;
}

// Does nothing on an empty pointer, so it can follow Exit or serve a kind without a sender. The
// request must come before the wait, because the wait has no time limit.
void CTavoLinkCom::StopThread(std::unique_ptr<CTavoLinkThread>& thread) {
  if (!thread) return;
  thread->RequestTermination();
  thread->WaitForEnd();
  thread.reset();
}

WORD CTavoLinkCom::Exit() {
  const INT kind = GetKind();
  // Kinds 1, 4 and 8 need both threads to count as complete, kinds 3 and 6 just the receiver. A
  // second Exit finds the pointers empty, takes the incomplete branch, logs an error and still
  // returns 0.
  const bool complete = IsSenderKind(kind) ? (sender_ && receiver_) : (IsReceiverOnlyKind(kind) && receiver_);
  if (IsSenderKind(kind) || IsReceiverOnlyKind(kind)) {
    if (complete) {
      // Both are asked first, then both awaited, so neither waits on the other.
      if (sender_) sender_->RequestTermination();
      receiver_->RequestTermination();
      if (sender_) sender_->WaitForEnd();
      receiver_->WaitForEnd();
      sender_.reset();
      receiver_.reset();
    } else {
      TavoLogAt("CTavoLinkCom::Exit(): sender and receiver not started correctly", TAVO_LOG_ERROR, true, GetLogLinkNumber());
      StopThread(sender_);
      StopThread(receiver_);
    }
  }
  // The port of a link whose threads did not start is closed as well.
  if (port_.is_open()) CloseComPort();
  // The queue is stopped after the threads have ended, so no sender is still taking telegrams from
  // it.
  StopSendQueue();
  return 0;
}

WORD CTavoLinkCom::OpenComPort() {
  const INT nummer = comSettings_ ? comSettings_->GetNummer() : -1;
  // The device prefix makes port numbers above 9 work as well: number 12 opens \\.\COM12, where
  // plain COM12 would not be found by Windows.
  if (!port_.open(platform::format("\\\\.\\COM%d", nummer))) {
    TavoLogAt("CTavoLinkCom::OpenComPort(): CreateFile() failed", TAVO_LOG_DEBUG, true);
    return TAVO_RC_LINK_START;
  }
  // The current line state is read first and then changed, so parameters not set below keep the
  // values the port already has.
  platform::SerialSettings line;
  if (!port_.get_state(&line)) {
    TavoLogAt("CTavoLinkCom::OpenComPort(): GetCommState() failed", TAVO_LOG_DEBUG, true);
    port_.close();
    return TAVO_RC_LINK_START;
  }
  line.baud_rate = static_cast<DWORD>(comSettings_->GetBaudrate());
  line.byte_size = static_cast<BYTE>(comSettings_->GetDatenbits());
  line.parity = static_cast<BYTE>(comSettings_->GetParitaet());
  line.stop_bits = static_cast<BYTE>(comSettings_->GetStopbits());
  line.abort_on_error = true;
  // This character pairs with EV_RXFLAG in the event mask set below: its arrival is signalled
  // separately from that of ordinary characters.
  line.evt_char = static_cast<char>(kEventCharacter);
  WORD rc = 0;
  if (!port_.set_state(line)) {
    TavoLogAt("CTavoLinkCom::OpenComPort(): SetCommState() failed", TAVO_LOG_DEBUG, true);
    rc = TAVO_RC_LINK_START;
  }
  // Logged even when the port rejected the values, so the entry shows what was attempted.
  TavoLogAt(platform::format("CTavoLinkCom::OpenComPort(): baud=%u, bits=%u, par=%u, stop=%u",
                         static_cast<unsigned>(line.baud_rate), static_cast<unsigned>(line.byte_size),
                         static_cast<unsigned>(line.parity), static_cast<unsigned>(line.stop_bits)), TAVO_LOG_DEBUG, true);
  if (rc == 0) {
    if (!port_.set_timeouts(platform::SerialTimeouts{})) {
      TavoLogAt("CTavoLinkCom::OpenComPort(): SetCommTimeouts() failed", TAVO_LOG_DEBUG, true);
      rc = TAVO_RC_LINK_START;
    } else if (!port_.set_event_mask(platform::EV_RXCHAR | platform::EV_RXFLAG)) {
      TavoLogAt("CTavoLinkCom::OpenComPort(): SetCommMask() failed", TAVO_LOG_DEBUG, true);
      rc = TAVO_RC_LINK_START;
    } else {
      TavoLogAt("CTavoLinkCom::OpenComPort(): AfterOpenComPort() ...", TAVO_LOG_DEBUG, true);
      // The hook's result becomes the result of the opening: anything but 0 closes the port again
      // and makes Init fail with that value.
      rc = AfterOpenComPort();
      TavoLogAt("CTavoLinkCom::OpenComPort(): AfterOpenComPort() ... done", TAVO_LOG_DEBUG, true);
    }
  }
  // Closes the port directly, so BeforeCloseComPort is not called for an opening that failed.
  if (rc != 0) port_.close();
  return rc;
}

WORD CTavoLinkCom::CloseComPort() {
  // The hook runs while the port is still open, so an override can still use the line.
  BeforeCloseComPort();
  if (!port_.close()) {
    TavoLogAt("CTavoLinkCom::CloseComPort() COM port already closed", TAVO_LOG_DEBUG, true);
  }
  return 0;
}

// Changes the rate on the open port and leaves data bits, parity and stop bits as they are. The
// settings object is not touched, so the next OpenComPort starts from the configured rate again.
WORD CTavoLinkCom::SetBaudrate(DWORD baudrate) {
  platform::SerialSettings line;
  if (!port_.get_state(&line)) {
    TavoLogAt("CTavoLinkCom::SetBaudrate(): GetCommState() failed", TAVO_LOG_DEBUG, true);
    return TAVO_RC_LINK_START;
  }
  line.baud_rate = baudrate;
  if (!port_.set_state(line)) {
    TavoLogAt("CTavoLinkCom::SetBaudrate(): SetCommState() failed", TAVO_LOG_DEBUG, true);
    return TAVO_RC_LINK_START;
  }
  TavoLogAt(platform::format("CTavoLinkCom::SetBaudrate(%u): ok", static_cast<unsigned>(baudrate)), TAVO_LOG_DEBUG, true);
  return 0;
}

int CTavoLinkCom::NextTraceSlot() {
  std::lock_guard guard(*traceLock_);
  const int slot = traceIndex_;
  // Slot 98 is followed by 99, and 99 by 0. Claiming under the lock gives two threads tracing at
  // once different slots.
  traceIndex_ = traceIndex_ >= TAVO_STATE_TRACE_SLOTS - 1 ? 0 : traceIndex_ + 1;
  return slot;
}

int CTavoLinkCom::GetTraceIndex() const {
  std::lock_guard guard(*traceLock_);
  return traceIndex_;
}

void CTavoLinkCom::TraceReceiverState(WORD state, BYTE character, bool timeout, bool overrun) {
  const int slot = NextTraceSlot();
  const char shown = (character >= 32 && character <= 126) ? static_cast<char>(character) : '?';
  const char* suffix = nullptr;
  // Timeout wins over overrun when both are set. Without either, a line is written for characters
  // outside 32 to 127, or for any character in state 14: 0x02 is recorded with '?' as its shown
  // form, while 'A' in state 3 leaves no line.
  if (timeout) {
    suffix = ", TIMEOUT";
  } else if (overrun) {
    suffix = ", OVERRUN";
  } else if (character < 32 || character >= 128 || state == 14) {
    suffix = "";
  } else {
    return;  // the claimed slot keeps its old line
  }
  // snprintf cuts the text to the slot size and ends it with a zero, so a slot can be read as a
  // string.
  std::snprintf(stateTrace_[slot].data(), TAVO_STATE_TRACE_TEXT, "Empf\xE4nger: Zustand: %d, Zeichen: '%c' (0x%02x)%s",
                static_cast<int>(state), shown, static_cast<unsigned>(character), suffix);
}

void CTavoLinkCom::TraceSenderState(WORD state, WORD event) {
  const int slot = NextTraceSlot();
  std::snprintf(stateTrace_[slot].data(), TAVO_STATE_TRACE_TEXT, "Sender: Zustand: %d, Event: %d",
                static_cast<int>(state), static_cast<int>(event));
}

void CTavoLinkCom::DumpStateTrace(platform::SourcePosition where) {
  if (!TavoLogIsEnabled(TAVO_LOG_DEBUG)) return;
  // Keeps the lines of two dumps from mixing in the log; it is separate from the trace lock, which
  // GetTraceIndex takes for itself.
  std::lock_guard guard(*dumpLock_);
  const int start = GetTraceIndex();
  TavoLogAt(platform::format("Beginn der Aufzeichnung bei %d", start), TAVO_LOG_DEBUG, false, GetLogLinkNumber(),
            where);
  platform::set_last_error(0);
  int slot = start;
  for (int n = 0; n < TAVO_STATE_TRACE_SLOTS; ++n) {
    const char* text = stateTrace_[slot].data();
    const size_t length = strnlen(text, TAVO_STATE_TRACE_TEXT);
    // Empty slots, and texts of 99 characters or more, appear as a dash, so the dump has a line
    // for each slot.
    const bool shown = length > 0 && length < 99;
    TavoLogAt(platform::format("%3d: %s", slot, shown ? text : "-"), TAVO_LOG_DEBUG, false, -1, where);
    // Walks backwards through the ring: from start 5 it goes 5, 4, down to 0, then 99, and ends at
    // 6.
    slot = slot == 0 ? TAVO_STATE_TRACE_SLOTS - 1 : slot - 1;
  }
}
