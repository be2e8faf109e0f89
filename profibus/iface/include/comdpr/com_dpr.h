// The client contract of the Profibus card service: the class ComDpr, its
// interfaces IComDpr and IComDpr2, the records that cross it and the error numbers its
// methods report. Both sides build on this one description: the communication
// server's Profibus link calls through the proxy, the card service implements the
// interface and is reached through the stub, and tests put a stand-in of the same
// class in its place.
//
// Every method answers S_OK; its outcome is the unsigned 16-bit error number in
// the last out-parameter (0 = success). A failed HRESULT therefore always means a
// failure of the object layer (or of a stand-in that is told to fail so).
//
// Records cross as the exact bytes of the card service's type library, integers
// little-endian (le_field.h): what a client fills by these layouts reaches the
// service unchanged. Byte strings (BSTR) carry raw bytes of a byte length, zeros
// included: an [in] string stays the caller's, an [out] string is allocated by
// the service and freed by the caller.
//
// Method order is the interfaces' slot order (the dispatch ids 1 to 22). IComDpr
// holds the first 15; IComDpr2 derives from IDispatch, not from IComDpr, and
// holds the same 15 with the same slots, then 7 more. The object implements
// both, and one method serves both slots of a name. The
// object layer carries strings in or out but not both ways: ComSerPutCheck's
// empfBufData crosses out only.
#pragma once
#include <cstddef>

#include "comdpr/comdpr_records.h"
#include "platform/bstr.h"
#include "platform/com_declare.h"
#include "platform/com_interface.h"
#include "platform/unknown.h"
#include "platform/wintypes.h"

// ---- Identities -------------------------------------------------------------------

inline constexpr CLSID CLSID_ComDpr =
    make_guid(0x6175E600, 0xB4B0, 0x11D4, 0x9A, 0x75, 0x00, 0x50, 0x04, 0x0C, 0xFA, 0x55);
inline constexpr GUID APPID_ComDpr =
    make_guid(0x6175E5F4, 0xB4B0, 0x11D4, 0x9A, 0x75, 0x00, 0x50, 0x04, 0x0C, 0xFA, 0x55);
inline constexpr GUID LIBID_PROFIBUSLib =
    make_guid(0x6175E5F3, 0xB4B0, 0x11D4, 0x9A, 0x75, 0x00, 0x50, 0x04, 0x0C, 0xFA, 0x55);
inline constexpr IID IID_IComDpr =
    make_guid(0x6175E5FF, 0xB4B0, 0x11D4, 0x9A, 0x75, 0x00, 0x50, 0x04, 0x0C, 0xFA, 0x55);
inline constexpr IID IID_IComDpr2 =
    make_guid(0xA96D0E83, 0x6FE4, 0x4994, 0x96, 0xA8, 0x2E, 0x85, 0xC0, 0x3B, 0x93, 0x0B);

// ---- The interface ------------------------------------------------------------------

#define COM_DPR_METHODS(M, I) \
  M(I, ComDprGetVersion, (BYTE* vorKomma, BYTE* nachKomma, USHORT nCardNr, USHORT* retVal), \
    (vorKomma, nachKomma, nCardNr, retVal)) \
  M(I, ComProfibusInitSer, (USHORT nCardNr, BYTE deviceNr, BYTE ownDeviceNr, SHORT nService, TYserviceSerParam* serviceSerParam, USHORT* error), \
    (nCardNr, deviceNr, ownDeviceNr, nService, serviceSerParam, error)) \
  M(I, ComProfibusInitTel, (USHORT nCardNr, BYTE deviceNr, SHORT nService, TYserviceTelParam* serviceTelParam, USHORT* error), \
    (nCardNr, deviceNr, nService, serviceTelParam, error)) \
  M(I, ComProfibusExit, (USHORT* error), (error)) \
  M(I, ComPfbSend, (BYTE functionCall, TYtelAddr address, USHORT options, USHORT bufferMaxSize, USHORT bufferUsedSize, BSTR sendBufferData, USHORT timeout, BYTE* status, SHORT* invokeHdl, USHORT* error), \
    (functionCall, address, options, bufferMaxSize, bufferUsedSize, sendBufferData, timeout, status, invokeHdl, error)) \
  M(I, ComTelSend, (BYTE functionCall, BYTE verbHdl, TYtelSendAnf_ sendAnf, BSTR sendAnfBufData, TYtelBroadErr* broadErr, USHORT* error), \
    (functionCall, verbHdl, sendAnf, sendAnfBufData, broadErr, error)) \
  M(I, ComPfbGet, (TYtelAddr* address, USHORT* bufferMaxSize, USHORT* bufferUsedSize, BSTR* rcvBufData, USHORT timeout, BYTE* status, USHORT* error), \
    (address, bufferMaxSize, bufferUsedSize, rcvBufData, timeout, status, error)) \
  M(I, ComTelGet, (BYTE verbHdl, TYtelFlussKont flussKont, TYtelEmpfAntw_* empfAntw, BSTR* empfAntwBufData, USHORT* error), \
    (verbHdl, flussKont, empfAntw, empfAntwBufData, error)) \
  M(I, ComSerPutCheck, (TYtelAddr address, SHORT invokeHdl, USHORT timeout, BYTE* status, USHORT* bufferMaxSize, USHORT* bufferUsedSize, BSTR* empfBufData, USHORT* error), \
    (address, invokeHdl, timeout, status, bufferMaxSize, bufferUsedSize, empfBufData, error)) \
  M(I, ComTelTInstall, (BYTE aktID, LONG aktTaskPtr, USHORT* error), (aktID, aktTaskPtr, error)) \
  M(I, ComTelPcDeaktiv, (USHORT addr, USHORT* error), (addr, error)) \
  M(I, ComTelPcDelVerbAddr, (TYtelPcVerbAddr verbAddr, USHORT* error), (verbAddr, error)) \
  M(I, ComTelPcGetQueueData, (SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw, BSTR* empfAntwBufData, USHORT* error), \
    (empfQId, flussKont, empfAntw, empfAntwBufData, error)) \
  M(I, ComTelConnect, (TYtelVerbAufb verbAufb, BYTE* verbHdl, BYTE* verbStat, USHORT* error), \
    (verbAufb, verbHdl, verbStat, error)) \
  M(I, ComProfibusInitTelSpontData, (USHORT nCardNr, BYTE deviceNr, SHORT nService, TYserviceTelParam* serviceTelParam, SHORT flagSpontData, USHORT* error), \
    (nCardNr, deviceNr, nService, serviceTelParam, flagSpontData, error))
PLATFORM_COM_INTERFACE(IComDpr, IDispatch, IID_IComDpr, COM_DPR_METHODS)

#define COM_DPR2_METHODS(M, I) \
  COM_DPR_METHODS(M, I) \
  M(I, ComTelDisconnect, (BYTE verbHdl, USHORT* error), (verbHdl, error)) \
  M(I, ComTelDisconnect2, (USHORT verbHdl, USHORT* error), (verbHdl, error)) \
  M(I, ComTelTDeInstall, (BYTE aktIDMin, BYTE aktIDMax, USHORT* error), (aktIDMin, aktIDMax, error)) \
  M(I, ComTelConnect2, (TYtelVerbAufb verbAufb, USHORT* verbHdl, BYTE* verbStat, USHORT* error), \
    (verbAufb, verbHdl, verbStat, error)) \
  M(I, ComTelGet2, (USHORT verbHdl, TYtelFlussKont flussKont, TYtelEmpfAntw_* empfAntw, BSTR* empfAntwBufData, USHORT* error), \
    (verbHdl, flussKont, empfAntw, empfAntwBufData, error)) \
  M(I, ComTelSend2, (BYTE functionCall, USHORT verbHdl, TYtelSendAnf_ sendAnf, BSTR sendAnfBufData, TYtelBroadErr2* broadErr, USHORT* error), \
    (functionCall, verbHdl, sendAnf, sendAnfBufData, broadErr, error)) \
  M(I, ComTelPcGetQueueData2, (SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw, BSTR* empfAntwBufData, USHORT* verbHdl, USHORT* error), \
    (empfQId, flussKont, empfAntw, empfAntwBufData, verbHdl, error))
PLATFORM_COM_INTERFACE(IComDpr2, IDispatch, IID_IComDpr2, COM_DPR2_METHODS)
