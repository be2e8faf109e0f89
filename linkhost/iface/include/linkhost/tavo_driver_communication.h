// The communication server's one object class, TavoDriverCommunication, as its
// clients see it: the identities (class, application, type library, interfaces),
// the interface ITavoDriverCommunication with its event interface, each written
// once as a list of its methods from which the interface, its description for the
// object layer and the client's proxy come (platform/com_declare.h). A client
// includes this header and creates the class:
//
//   platform::ComPtr<ITavoDriverCommunication> server;
//   platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server);
//
// Every operation answers S_OK unless told otherwise and puts its result number
// (a 16-bit server result widened to 32 bits, see tavo_driver_results.h) into its
// last parameter. Telegrams cross as byte strings "C<length>A<address word>",
// NUL, raw telegram bytes. Strings the server hands out belong to the caller.
#pragma once
#include "platform/com_declare.h"
#include "platform/com_interface.h"
#include "platform/connection_point.h"
#include "platform/unknown.h"

inline constexpr GUID APPID_Linkhost =
    make_guid(0x5D5D517C, 0x1A3E, 0x4541, 0xB5, 0xC8, 0xDB, 0x0C, 0x88, 0x99, 0xBD, 0x4E);
inline constexpr CLSID CLSID_TavoDriverCommunication =
    make_guid(0x5C89FB69, 0x7FEC, 0x42BE, 0x8C, 0xDC, 0xE7, 0xEE, 0x28, 0xB4, 0xC6, 0xDD);
inline constexpr GUID LIBID_LINKHOSTLib =
    make_guid(0xAF17A526, 0x8B38, 0x4AAD, 0xB2, 0x65, 0xBB, 0xD9, 0x0D, 0xED, 0x5A, 0xCD);

// Events a client may connect to; the server never fires them.
#define TAVO_DRIVER_COMMUNICATION_EVENTS_METHODS(M, I) \
  M(I, SpontaneousDataArrival, (LONG lDeviceHdl, LONG lQueueHdl), (lDeviceHdl, lQueueHdl))
PLATFORM_COM_INTERFACE(_ITavoDriverCommunicationEvents, IDispatch,
                       make_guid(0xFE4A2D48, 0xB1E7, 0x47D6, 0x80, 0x62, 0xA2, 0x7D, 0x19, 0x6B, 0xA6, 0x59),
                       TAVO_DRIVER_COMMUNICATION_EVENTS_METHODS)

#define TAVO_DRIVER_COMMUNICATION_METHODS(M, I)                                                                 \
  /* Opens the device of that section of the device file for the client; the first                          \
     client name of the object stays its name. */                                                           \
  M(I, Open, (BSTR szDeviceName, BSTR szClientName, LONG * plDeviceHdl, LONG * lState),                      \
    (szDeviceName, szClientName, plDeviceHdl, lState))                                                       \
  /* Aborts the handle's pending requests and closes it. */                                                  \
  M(I, Close, (LONG lDeviceHdl, LONG * lState), (lDeviceHdl, lState))                                        \
  /* Sends a request telegram; *plReceiveHdl names where its responses are read. */                          \
  M(I, SendRequest, (LONG lDeviceHdl, LONG * plReceiveHdl, BSTR szTel, LONG lTimeout, LONG * plErrno),       \
    (lDeviceHdl, plReceiveHdl, szTel, lTimeout, plErrno))                                                    \
  /* The next response within lTimeout ms; *plMore is 1 while more follow. */                               \
  M(I, ReceiveResponse,                                                                                      \
    (LONG lDeviceHdl, LONG lReceiveHdl, BSTR * szTel, LONG * plMore, LONG lTimeout, LONG * plErrno),         \
    (lDeviceHdl, lReceiveHdl, szTel, plMore, lTimeout, plErrno))                                             \
  /* Abandons the pending request of the receive handle. */                                                 \
  M(I, Abort, (LONG lDeviceHdl, LONG lReceiveHdl, LONG * plErrno), (lDeviceHdl, lReceiveHdl, plErrno))       \
  /* The four receive-queue operations do nothing: HRESULT 155, no out value written. */                     \
  M(I, CreateReceiveQueue,                                                                                   \
    (LONG lDeviceHdl, BSTR szName, LONG lCreateState, BSTR szFilterName, LONG * plQueueHdl, LONG * plErrno), \
    (lDeviceHdl, szName, lCreateState, szFilterName, plQueueHdl, plErrno))                                   \
  M(I, DeleteReceiveQueue, (LONG lDeviceHdl, LONG lQueueHdl, LONG * plErrno), (lDeviceHdl, lQueueHdl, plErrno)) \
  M(I, ReceiveSpontaneous, (LONG lDeviceHdl, LONG lQueueHdl, BSTR * szTel, LONG lTimeout, LONG * plErrno),   \
    (lDeviceHdl, lQueueHdl, szTel, lTimeout, plErrno))                                                       \
  M(I, SendAck, (LONG lDeviceHdl, BSTR szTel, LONG * plErrno), (lDeviceHdl, szTel, plErrno))                 \
  /* A 4-byte string with a little-endian 32-bit value: level 1 half the largest                            \
     telegram size, 2 the link type, 3 the device type, -1 the number of modems. */                         \
  M(I, GetDeviceInformation, (LONG lDeviceHdl, LONG lInfoLevel, BSTR * szInfo, LONG * plErrno),              \
    (lDeviceHdl, lInfoLevel, szInfo, plErrno))
PLATFORM_COM_INTERFACE(ITavoDriverCommunication, IDispatch,
                       make_guid(0x8F718959, 0x2A88, 0x468D, 0x90, 0xDB, 0xEE, 0xBD, 0xEB, 0x50, 0xFB, 0x68),
                       TAVO_DRIVER_COMMUNICATION_METHODS)
