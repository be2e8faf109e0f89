// The communication object of the maker's separate communication server and its
// event interface. One object opens one device for a user and carries requests to
// it (as header and data, or as one header-data text) and its answers back; data a
// device sends on its own waits in a server queue that the event names.
//
// Methods return S_OK; the outcome is the trailing `result` (0 = success, else the
// server's error number, which Error/ErrorHeaderData explain). Error,
// ErrorHeaderData and SetParam have no result. Texts are BSTRs the client frees.
//
// Status (in and out): 2 = more answers wait, receive again; 1 = call SendCheck,
// then Reset when it still reads 1; 0 = the exchange is over.
#pragma once
#include "platform/bstr.h"
#include "platform/com_declare.h"
#include "platform/com_interface.h"
#include "platform/unknown.h"
#include "platform/wintypes.h"

inline constexpr CLSID CLSID_PelkCommunication =
    make_guid(0x47F810E2, 0x2902, 0x11D4, 0xA8, 0x1E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
inline constexpr IID IID_IPelkCommunication =
    make_guid(0x47F810E1, 0x2902, 0x11D4, 0xA8, 0x1E, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00);
inline constexpr IID DIID_IPelkCommunicationEvent =
    make_guid(0xEC2E521A, 0xA74D, 0x4EBF, 0x82, 0x0F, 0x6D, 0xF4, 0xD6, 0xF6, 0xEF, 0x17);

// The event's dispatch number: data waits in the named queue.
inline constexpr LONG DISPID_OnPelkDataArrival = 1;

#define PELK_COMMUNICATION_METHODS(M, I)                                                                      \
  /* telegram type: 0 normal, 1 spontaneous; access: 0 multiple, 1 single. */                                \
  M(I, Open, (BSTR user, BSTR device, SHORT telegram_type, SHORT access, LONG* result),                       \
    (user, device, telegram_type, access, result))                                                           \
  M(I, Close, (LONG* result), (result))                                                                      \
  M(I, Send, (BSTR header, BSTR data, BSTR* handle, LONG timeout, LONG* status, LONG* result),                \
    (header, data, handle, timeout, status, result))                                                         \
  M(I, Receive, (BSTR* header, BSTR* data, BSTR handle, LONG timeout, LONG* status, LONG* result),            \
    (header, data, handle, timeout, status, result))                                                         \
  M(I, Error, (LONG* error, LONG* system_error, BSTR* text), (error, system_error, text))                    \
  M(I, SendCheck, (BSTR handle, LONG timeout, LONG* status, LONG* result), (handle, timeout, status, result)) \
  M(I, Reset, (BSTR handle, LONG* result), (handle, result))                                                 \
  M(I, CreateReceiveQueue, (BSTR* queue, LONG* result), (queue, result))                                     \
  M(I, DeleteReceiveQueue, (BSTR queue, LONG* result), (queue, result))                                      \
  /* Data whose header begins with `filter` goes to `queue`. */                                              \
  M(I, SetReceiveQueueFilter, (BSTR queue, BSTR filter, LONG* result), (queue, filter, result))              \
  M(I, GetCategory, (LONG category, LONG* result), (category, result))                                       \
  M(I, ErrorHeaderData, (LONG* error, LONG* system_error, BSTR* text, BSTR* header, BSTR* data),              \
    (error, system_error, text, header, data))                                                               \
  M(I, ReceiveWithoutAck, (BSTR* header, BSTR* data, BSTR handle, LONG timeout, LONG* status, LONG* result),  \
    (header, data, handle, timeout, status, result))                                                         \
  M(I, SendAcknowledge, (BSTR handle, LONG* result), (handle, result))                                       \
  M(I, SendAcknowledgeNeg, (BSTR handle, LONG number, BSTR text, LONG* result), (handle, number, text, result)) \
  M(I, SendOne, (BSTR header_data, BSTR* handle, LONG timeout, LONG* status, LONG* result),                   \
    (header_data, handle, timeout, status, result))                                                          \
  M(I, ReceiveOne, (BSTR* header_data, BSTR handle, LONG timeout, LONG* status, LONG* result),                \
    (header_data, handle, timeout, status, result))                                                          \
  M(I, ReceiveOneWithoutAck, (BSTR* header_data, BSTR handle, LONG timeout, LONG* status, LONG* result),      \
    (header_data, handle, timeout, status, result))                                                          \
  M(I, IsUnicodeDevice, (SHORT* unicode, LONG* result), (unicode, result))                                   \
  M(I, SetParam, (LONG number, BSTR text), (number, text))
PLATFORM_COM_INTERFACE(IPelkCommunication, IDispatch, IID_IPelkCommunication, PELK_COMMUNICATION_METHODS)

// The event interface a client's sink offers. Invoke is the dispatch entry: the
// server calls it with DISPID_OnPelkDataArrival and the queue name; `ret` is the
// handler's value.
#define PELK_COMMUNICATION_EVENT_METHODS(M, I) \
  M(I, Invoke, (LONG dispid, BSTR queue, LONG* ret), (dispid, queue, ret))
PLATFORM_COM_INTERFACE(IPelkCommunicationEvent, IDispatch, DIID_IPelkCommunicationEvent,
                       PELK_COMMUNICATION_EVENT_METHODS)
