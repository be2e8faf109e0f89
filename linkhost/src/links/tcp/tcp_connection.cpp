// A TCP/IP receiver's connection: reading, framing and hand-on (see tcp_connection.h).
#include "links/tcp/tcp_connection.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "device/tavo_device.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

// Collects the bytes of a TCP/IP connection until they form a telegram or an info block, then
// hands a telegram to its device and answers the peer. Receive appends to the pending buffer,
// Frame judges what is there, HandOn delivers through the directory and Answer replies. The
// pending count, the expected length and the state carry a partly read telegram from one call to
// the next. A call yields at most one telegram.
CTavoDevice* CTcpDeviceDirectory::Find(std::uint32_t ip, INT port) {
  return devices_ ? devices_->FindTcpDevice(ip, port) : nullptr;
}

std::string CTcpDeviceDirectory::Name(CTavoDevice* device) { return device ? device->GetName() : ""; }

void CTcpDeviceDirectory::Deliver(CTavoDevice* device, const BYTE* bytes, size_t count) {
  const WORD size = static_cast<WORD>(count);
  // Without a device the telegram is still made, so that its content can be logged below.
  CTavoTel* tel = device ? device->CreateTel(0, size) : ::CreateTel(nullptr, nullptr, 0, size);
  if (!tel) {
    TavoLogAt("CTcpReceiver::Run(): no telegram received", TAVO_LOG_ERROR, true);
    return;
  }
  tel->SetContent(bytes, count);
  if (device) {
    // The forwarded telegram is not freed here; only the one without a device is, after logging.
    device->ForwardReceivedTel(tel);
    return;
  }
  TavoLogAt("CTcpReceiver::Run(): unknown device", TAVO_LOG_ERROR, true);
  TavoLogTel(tel);
  ::FreeTel(tel);
}

CTcpDeviceDirectory& CTcpDeviceDirectory::Default() {
  static CTcpDeviceDirectory directory;
  return directory;
}

// Resets the counts and leaves the old bytes in the buffer. State 1 means that nothing is pending,
// state 2 that a telegram or info block is partly read.
void CTcpConnection::Clear() {
  pendingCount = 0;
  expectedLength = 0;
  state = 1;
}

WORD CTcpConnection::Receive(std::vector<BYTE>* telegram, bool logPeerClose) {
  telegram->clear();
  if (state == 1) Clear();
  // Never more than the pending buffer can still take: an incomplete telegram
  // whose length is known is at most the buffer's size.
  const size_t room = std::min(TCP_RECEIVE_SIZE, TCP_PENDING_SIZE - pendingCount);
  const int got = socket.recv(pending.data() + pendingCount, static_cast<int>(room), 100);
  if (got < 0) {
    // A time-out is no error: the bytes read so far stay, and the next call appends behind them.
    if (platform::wsa_last_error() == platform::WSAETIMEDOUT) return TAVO_RC_TCP_INCOMPLETE;
    TavoLogAt(platform::format("Socket error on recv() with rc = %d", got), TAVO_LOG_MAX);
    return TAVO_RC_TCP_RECEIVE;
  }
  // The peer has closed. The result is the same as for a read error, and only the log entry is
  // optional.
  if (got == 0) {
    if (logPeerClose) TavoLogAt("Socket error on recv(). We got rc==0!", TAVO_LOG_MAX);
    return TAVO_RC_TCP_RECEIVE;
  }
  receivedCount += static_cast<size_t>(got);
  pendingCount += static_cast<size_t>(got);

  const WORD result = Frame(telegram);
  if (result != TAVO_RC_OK && result != TAVO_RC_TCP_NO_DATA) {
    TavoLogAt("Point in socket recv() entered, where we should never be!", TAVO_LOG_MAX);
  }
  return result;
}

// Only a whole telegram or an accepted info block is answered; an incomplete one gets no reply
// yet. A failed reply replaces the result.
WORD CTcpConnection::Answer(WORD result) {
  if (result != TAVO_RC_OK && result != TAVO_RC_TCP_NO_DATA) return result;
  if (socket.send(TCP_ANSWER) != static_cast<int>(TCP_ANSWER.size())) return TAVO_RC_TCP_SEND;
  return result;
}

WORD CTcpConnection::ReceiveAndHandOn(CTcpDeviceDirectory& directory, std::vector<BYTE>* telegram,
                                      bool logPeerClose) {
  const WORD result = Receive(telegram, logPeerClose);
  // The telegram is handed on before the answer goes out, so it is delivered even when answering
  // then fails.
  HandOn(directory, device, result, *telegram);
  return Answer(result);
}

WORD CTcpConnection::Frame(std::vector<BYTE>* telegram) {
  // A telegram's first byte always has bit 7 set: bytes without it before the
  // start of a telegram (a pad byte the peer wrote apart from its odd-length data
  // block) are skipped, unless an info block may start there.
  if (expectedLength == 0) {
    // If only the third of three pending bytes has bit 7 set and no info block fits, `skip` ends
    // at 2 and one byte moves to the front.
    size_t skip = 0;
    while (skip < pendingCount && !(pending[skip] & 0x80) && !MayBeTcpInfoBlock(&pending[skip], pendingCount - skip)) {
      ++skip;
    }
    if (skip > 0) {
      std::memmove(pending.data(), pending.data() + skip, pendingCount - skip);
      pendingCount -= skip;
    }
    if (pendingCount == 0) {
      state = 1;
      return TAVO_RC_TCP_INCOMPLETE;
    }
  }
  if (MayBeTcpInfoBlock(pending.data(), pendingCount)) {
    if (pendingCount < TCP_INFO_SIZE) {
      state = 2;
      TavoLogAt("Notice : Got less than one telegram from socket", TAVO_LOG_TRACE, false, nullptr);
      return TAVO_RC_TCP_INCOMPLETE;
    }
    peerAddress = pending[TCP_INFO_ADDRESS_BYTE];
    const BYTE conversion = pending[TCP_INFO_CONVERSION_BYTE];
    Clear();
    // An accepted block yields no telegram but is answered like one; a non-zero conversion byte
    // gives a result that Answer passes through without replying.
    return conversion != 0 ? TAVO_RC_TCP_CONVERSION : TAVO_RC_TCP_NO_DATA;
  }
  // The length is worked out once per telegram. While too few bytes are there it stays 0, and the
  // next call tries again.
  if (expectedLength == 0) {
    size_t length = 0;
    switch (TcpTelegramLength(pending.data(), pendingCount, &length)) {
      case TcpFrame::complete_length: expectedLength = length; break;
      case TcpFrame::need_more: break;
      case TcpFrame::unframable:
        TavoLogAt(platform::format("CTcpReceiver::Run(): telegram type %d has no length, connection closed",
                                  pending[4] & 0x07), TAVO_LOG_ERROR, true);
        Clear();
        return TAVO_RC_TCP_UNFRAMABLE;
    }
    // Has to be refused here: the buffer could never hold such a telegram, so it would stay
    // incomplete for good.
    if (expectedLength > TCP_PENDING_SIZE) {
      TavoLogAt(platform::format("CTcpReceiver::Run(): telegram of %u bytes is too long, connection closed",
                                static_cast<unsigned>(expectedLength)), TAVO_LOG_ERROR, true);
      Clear();
      return TAVO_RC_TCP_TOO_LONG;
    }
  }
  // With an expected length of 30 and 20 bytes pending, the result is incomplete. After 11 more,
  // 31 are pending: the first 30 become the telegram, and Clear drops the last.
  if (expectedLength != 0 && pendingCount >= expectedLength) {
    telegram->assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(expectedLength));
    Clear();
    return TAVO_RC_OK;
  }
  // State 2 keeps the next Receive from clearing the bytes already held.
  state = 2;
  TavoLogAt("Notice : Got less than one telegram from socket", TAVO_LOG_TRACE, false, nullptr);
  return TAVO_RC_TCP_INCOMPLETE;
}

// Results other than a telegram or a refused conversion pass silently, so it can be called after
// every Receive.
void CTcpConnection::HandOn(CTcpDeviceDirectory& directory, CTavoDevice* device, WORD result,
                            const std::vector<BYTE>& telegram) {
  if (result == TAVO_RC_OK) {
    if (telegram.empty()) {
      TavoLogAt("CTcpReceiver::Run(): no telegram received", TAVO_LOG_ERROR, true);
      return;
    }
    directory.Deliver(device, telegram.data(), telegram.size());
  } else if (result == TAVO_RC_TCP_CONVERSION) {
    TavoLogAt("CTcpReceiver::Run(): TCP/IP conversion invalid", TAVO_LOG_ERROR, true);
  }
}
