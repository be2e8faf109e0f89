// The device-configuration object of the maker's separate communication server:
// which devices the server knows, each device's parameters and its connection
// section. Described once for both sides; the stand-in server implements it.
//
// Methods return S_OK; the outcome is the trailing `result` (0 = success, else the
// server's error number, which Error explains). Texts are BSTRs the client frees.
#pragma once
#include "platform/bstr.h"
#include "platform/com_declare.h"
#include "platform/com_interface.h"
#include "platform/unknown.h"
#include "platform/wintypes.h"

inline constexpr CLSID CLSID_PelkDeviceConfig =
    make_guid(0x47F810E4, 0x2902, 0x11D4, 0xA8, 0x1E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
inline constexpr IID IID_IPelkDeviceConfig =
    make_guid(0x47F810E3, 0x2902, 0x11D4, 0xA8, 0x1E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);

#define PELK_DEVICE_CONFIG_METHODS(M, I)                                                        \
  /* Names the client; must come before the reads. */                                         \
  M(I, Open, (BSTR client, LONG* result), (client, result))                                    \
  M(I, Close, (LONG* result), (result))                                                        \
  /* The configuration string of all devices ("key|value|" records). */                       \
  M(I, GetDevice, (BSTR* config, LONG* result), (config, result))                              \
  /* One device's parameter string. */                                                        \
  M(I, GetDevicePara, (BSTR device, BSTR* para, LONG* result), (device, para, result))         \
  /* One connection section's string. */                                                      \
  M(I, GetConnPara, (BSTR section, BSTR* para, LONG* result), (section, para, result))         \
  /* The last error of this object: its number, the system's number and its text. */        \
  M(I, Error, (LONG* error, LONG* system_error, BSTR* text), (error, system_error, text))
PLATFORM_COM_INTERFACE(IPelkDeviceConfig, IDispatch, IID_IPelkDeviceConfig, PELK_DEVICE_CONFIG_METHODS)
