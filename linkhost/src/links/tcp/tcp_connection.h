// One accepted connection of a TCP/IP receiver, and how a receiver reaches the
// devices: the connection record with its pending bytes, the reading and framing
// of what arrives (with the answer "ORVANTA_OK" after every complete telegram or
// info block), and the hand-on of a complete telegram to its device.
//
// Framing keeps bytes pending until enough have arrived to tell what they are: an
// info block needs its 24 bytes, a telegram its first command byte (and for types
// 6 and 7 its length field) and then its whole length. A telegram whose first
// command byte has type 4 or 5 has no length and one longer than the pending
// buffer cannot be kept: either ends the connection with an ERROR entry, as there
// is no way to find the next telegram in the stream. Bytes that follow a complete
// telegram in the same read are dropped: the peer sends the next telegram only
// after the answer to this one. Bytes with bit 7 clear where a telegram should
// start (a pad byte written apart from its odd-length data block) are skipped.
//
// A connection record is used by one thread at a time (the receiver's thread or
// its worker).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linkhost/tavo_driver_results.h"
#include "platform/net.h"
#include "links/link_device_directory.h"
#include "platform/wintypes.h"
#include "links/tcp/tcp_protocol.h"

class CTavoDevice;

// How receivers find the device of a connection and hand it telegrams: through
// the device directory the TCP/IP kind was registered with (none: no device is
// found). Tests put their own.
class CTcpDeviceDirectory {
 public:
  explicit CTcpDeviceDirectory(CTavoLinkDeviceDirectory* devices = nullptr) : devices_(devices) {}
  virtual ~CTcpDeviceDirectory() = default;
  // The open TCP/IP device whose host is `ip` (host byte order) and whose receive
  // port is `port`, or null.
  virtual CTavoDevice* Find(std::uint32_t ip, INT port);
  virtual std::string Name(CTavoDevice* device);
  // Hands a complete telegram to the device (null: logged as from an unknown
  // device and dropped).
  virtual void Deliver(CTavoDevice* device, const BYTE* bytes, size_t count);

  // A directory that finds no device (receivers made without one).
  static CTcpDeviceDirectory& Default();

 private:
  CTavoLinkDeviceDirectory* devices_;  // not owned
};

struct CTcpConnection {
  platform::Socket socket;
  WORD peerAddress = 0;    // byte 18 of the peer's info block, for log texts
  int state = 1;           // 1 at the start of a telegram, 2 while one is incomplete
  std::array<BYTE, TCP_PENDING_SIZE> pending{};
  size_t pendingCount = 0;
  size_t receivedCount = 0;
  size_t expectedLength = 0;  // 0: not known yet
  CTavoDevice* device = nullptr;
  std::uint32_t peerIp = 0;   // host byte order
  WORD peerPort = 0;

  // Reads what has arrived (the socket is readable) and frames it. A complete
  // telegram is put into *telegram and answers 0; an info block 951. 962 while a
  // telegram is incomplete. Any other result ends the connection: 955 (error, or
  // the peer closed; its entry only when logPeerClose), 960, 963, 964.
  WORD Receive(std::vector<BYTE>* telegram, bool logPeerClose);
  // Answers a complete telegram or info block (results 0 and 951) "ORVANTA_OK":
  // the result, or 952 when the answer could not be sent. Other results pass.
  WORD Answer(WORD result);
  // Receive, HandOn to this connection's device, then Answer: the telegram is
  // routed before the peer learns it arrived, so the peer's wake-up on the
  // answer does not delay the routing (on loopback the woken peer often runs
  // on this thread's core at once). The result of Answer.
  WORD ReceiveAndHandOn(CTcpDeviceDirectory& directory, std::vector<BYTE>* telegram, bool logPeerClose);
  // True for the results that keep the connection.
  static bool Keeps(WORD result) {
    return result == TAVO_RC_OK || result == TAVO_RC_TCP_NO_DATA || result == TAVO_RC_TCP_INCOMPLETE;
  }
  // Hands a received telegram on through the directory; logs a result that ends
  // the connection or a missing telegram as the receivers do.
  static void HandOn(CTcpDeviceDirectory& directory, CTavoDevice* device, WORD result,
                     const std::vector<BYTE>& telegram);

 private:
  WORD Frame(std::vector<BYTE>* telegram);
  void Clear();
};
