// What a link kind may ask of the devices beyond its own: receivers that serve
// several devices (a TCP/IP receive port, a Profibus card) find the device a
// telegram belongs to, and a USB link skips the printers other devices hold.
// The server's device manager is the directory; it is handed to each kind when the
// kind is registered, so no link reaches for the device manager itself.
//
// Threads: called from the kinds' receiver threads and from link starts (under the
// device manager's lock); implementations guard their own maps.
#pragma once
#include <cstdint>

#include "platform/wintypes.h"

class CTavoDevice;
class CTavoLink;
class CTavoTel;

class CTavoLinkDeviceDirectory {
 public:
  virtual ~CTavoLinkDeviceDirectory() = default;
  // The open TCP/IP device whose host resolves to that address (IPv4 in host byte
  // order) and whose receive port is `port`, or null.
  virtual CTavoDevice* FindTcpDevice(std::uint32_t address, INT port) = 0;
  // Hands a received telegram to that Profibus device while it cannot be closed;
  // false (the telegram stays the caller's) when no such device is open.
  virtual bool ForwardToProfibusDevice(INT linkAddress, INT cardNumber, CTavoTel* tel) = 0;
  // The USB link of an open USB device whose link holds the identification, or null.
  virtual CTavoLink* FindUsbLink(const char* identification) = 0;
};
