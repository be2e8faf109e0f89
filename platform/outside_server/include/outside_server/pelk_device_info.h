// The device-information object of the maker's separate communication server: its
// class and interface, described once for both sides. The set-up program's back
// ends and the installer call it through the proxy; the stand-in server
// (outside-commserver) implements it.
//
// Methods return S_OK; an operation's outcome is the trailing `result` (0 =
// success, else the server's error number, which Error then explains). Texts are
// byte-counted strings (BSTR): the client frees what it gets.
#pragma once
#include "platform/bstr.h"
#include "platform/com_declare.h"
#include "platform/com_interface.h"
#include "platform/unknown.h"
#include "platform/wintypes.h"

inline constexpr CLSID CLSID_PelkDeviceInfo =
    make_guid(0x958384C2, 0x3023, 0x11D4, 0xA8, 0x1E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
inline constexpr IID IID_IPelkDeviceInfo =
    make_guid(0x958384C1, 0x3023, 0x11D4, 0xA8, 0x1E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);

// Slot order is the interface's: Open is the fourth method, GetDevice the seventh.
#define PELK_DEVICE_INFO_METHODS(M, I)                                                                 \
  /* A word and a dotted version: "PELK 3.50".      */                                                \
  M(I, GetPelkVersion, (BSTR* version), (version))                                                    \
  /* The last error of this object: its number, the system's number and its text. */               \
  M(I, Error, (LONG* error, LONG* system_error, BSTR* text), (error, system_error, text))           \
  /* The client name given to Open ("" before it). */                                                \
  M(I, GetClientName, (BSTR* client, LONG* result), (client, result))                                \
  /* Names the client; must come before GetDevice. */                                                 \
  M(I, Open, (BSTR user, LONG* result), (user, result))                                               \
  /* Forgets the client name again. */                                                                \
  M(I, Close, (LONG* result), (result))                                                               \
  /* The number of devices the server knows. */                                                      \
  M(I, GetDeviceCount, (LONG* count, LONG* result), (count, result))                                  \
  /* The device list: per device "PARA02|<key>|<value>|" fields, and the count. */                   \
  M(I, GetDevice, (BSTR* list, LONG* count, LONG* result), (list, count, result))
PLATFORM_COM_INTERFACE(IPelkDeviceInfo, IDispatch, IID_IPelkDeviceInfo, PELK_DEVICE_INFO_METHODS)

namespace outside_server {

// The server's error numbers.
enum PelkError : LONG {
  kPelkOk = 0,
  kPelkNotOpen = 1,    // GetDevice before Open
  kPelkNoClient = 2,   // Open without a client name
  kPelkNoDevices = 3,  // the device list cannot be read
  kPelkUnknownHandle = 4,   // no exchange or queue of that name
  kPelkNoData = 5,          // nothing waits to be received
  kPelkAlreadyOpen = 6,     // the communication object has a device open
  kPelkUnknownDevice = 7,   // no parameters for that device or section
  kPelkResetDone = 1705,    // Reset's answer when the exchange was dropped
  kPelkDeviceRefused = -12200,  // Open: the device is not to be had
};

// The text Error answers for a number.
const char16_t* PelkErrorText(LONG error);

}  // namespace outside_server
