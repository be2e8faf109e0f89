// The client contract of the Profibus card service: the class ComDpr, its
// interface IComDpr2, the records that cross it and the error numbers its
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
// Method order is the interface's slot order (the dispatch ids 1 to 22). The
// object layer carries strings in or out but not both ways: ComSerPutCheck's
// empfBufData crosses out only.
#pragma once
#include <cstddef>

#include "comdpr/comdpr_records.h"
#include "platform/bstr.h"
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

struct IComDpr2 : IDispatch {
  static constexpr IID iid = IID_IComDpr2;

  virtual HRESULT ComDprGetVersion(BYTE* vorKomma, BYTE* nachKomma, USHORT nCardNr, USHORT* retVal) = 0;
  virtual HRESULT ComProfibusInitSer(USHORT nCardNr, BYTE deviceNr, BYTE ownDeviceNr, SHORT nService,
                                     TYserviceSerParam* serviceSerParam, USHORT* error) = 0;
  virtual HRESULT ComProfibusInitTel(USHORT nCardNr, BYTE deviceNr, SHORT nService,
                                     TYserviceTelParam* serviceTelParam, USHORT* error) = 0;
  virtual HRESULT ComProfibusExit(USHORT* error) = 0;
  virtual HRESULT ComPfbSend(BYTE functionCall, TYtelAddr address, USHORT options, USHORT bufferMaxSize,
                             USHORT bufferUsedSize, BSTR sendBufferData, USHORT timeout, BYTE* status,
                             SHORT* invokeHdl, USHORT* error) = 0;
  virtual HRESULT ComTelSend(BYTE functionCall, BYTE verbHdl, TYtelSendAnf_ sendAnf, BSTR sendAnfBufData,
                             TYtelBroadErr* broadErr, USHORT* error) = 0;
  virtual HRESULT ComPfbGet(TYtelAddr* address, USHORT* bufferMaxSize, USHORT* bufferUsedSize, BSTR* rcvBufData,
                            USHORT timeout, BYTE* status, USHORT* error) = 0;
  virtual HRESULT ComTelGet(BYTE verbHdl, TYtelFlussKont flussKont, TYtelEmpfAntw_* empfAntw,
                            BSTR* empfAntwBufData, USHORT* error) = 0;
  virtual HRESULT ComSerPutCheck(TYtelAddr address, SHORT invokeHdl, USHORT timeout, BYTE* status,
                                 USHORT* bufferMaxSize, USHORT* bufferUsedSize, BSTR* empfBufData,
                                 USHORT* error) = 0;
  virtual HRESULT ComTelTInstall(BYTE aktID, LONG aktTaskPtr, USHORT* error) = 0;
  virtual HRESULT ComTelPcDeaktiv(USHORT addr, USHORT* error) = 0;
  virtual HRESULT ComTelPcDelVerbAddr(TYtelPcVerbAddr verbAddr, USHORT* error) = 0;
  virtual HRESULT ComTelPcGetQueueData(SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw,
                                       BSTR* empfAntwBufData, USHORT* error) = 0;
  virtual HRESULT ComTelConnect(TYtelVerbAufb verbAufb, BYTE* verbHdl, BYTE* verbStat, USHORT* error) = 0;
  virtual HRESULT ComProfibusInitTelSpontData(USHORT nCardNr, BYTE deviceNr, SHORT nService,
                                              TYserviceTelParam* serviceTelParam, SHORT flagSpontData,
                                              USHORT* error) = 0;
  virtual HRESULT ComTelDisconnect(BYTE verbHdl, USHORT* error) = 0;
  virtual HRESULT ComTelDisconnect2(USHORT verbHdl, USHORT* error) = 0;
  virtual HRESULT ComTelTDeInstall(BYTE aktIDMin, BYTE aktIDMax, USHORT* error) = 0;
  virtual HRESULT ComTelConnect2(TYtelVerbAufb verbAufb, USHORT* verbHdl, BYTE* verbStat, USHORT* error) = 0;
  virtual HRESULT ComTelGet2(USHORT verbHdl, TYtelFlussKont flussKont, TYtelEmpfAntw_* empfAntw,
                             BSTR* empfAntwBufData, USHORT* error) = 0;
  virtual HRESULT ComTelSend2(BYTE functionCall, USHORT verbHdl, TYtelSendAnf_ sendAnf, BSTR sendAnfBufData,
                              TYtelBroadErr2* broadErr, USHORT* error) = 0;
  virtual HRESULT ComTelPcGetQueueData2(SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw,
                                        BSTR* empfAntwBufData, USHORT* verbHdl, USHORT* error) = 0;

 protected:
  ~IComDpr2() = default;
};

template <>
struct platform::com::Interface<IComDpr2>
    : platform::com::Describe<
          IComDpr2, &IComDpr2::ComDprGetVersion, &IComDpr2::ComProfibusInitSer, &IComDpr2::ComProfibusInitTel,
          &IComDpr2::ComProfibusExit, &IComDpr2::ComPfbSend, &IComDpr2::ComTelSend, &IComDpr2::ComPfbGet,
          &IComDpr2::ComTelGet, &IComDpr2::ComSerPutCheck, &IComDpr2::ComTelTInstall, &IComDpr2::ComTelPcDeaktiv,
          &IComDpr2::ComTelPcDelVerbAddr, &IComDpr2::ComTelPcGetQueueData, &IComDpr2::ComTelConnect,
          &IComDpr2::ComProfibusInitTelSpontData, &IComDpr2::ComTelDisconnect, &IComDpr2::ComTelDisconnect2,
          &IComDpr2::ComTelTDeInstall, &IComDpr2::ComTelConnect2, &IComDpr2::ComTelGet2, &IComDpr2::ComTelSend2,
          &IComDpr2::ComTelPcGetQueueData2> {
  struct Proxy : ProxyBase {
    using ProxyBase::ProxyBase;
    HRESULT ComDprGetVersion(BYTE* vorKomma, BYTE* nachKomma, USHORT nCardNr, USHORT* retVal) override {
      return call<&IComDpr2::ComDprGetVersion>(vorKomma, nachKomma, nCardNr, retVal);
    }
    HRESULT ComProfibusInitSer(USHORT nCardNr, BYTE deviceNr, BYTE ownDeviceNr, SHORT nService,
                               TYserviceSerParam* p, USHORT* error) override {
      return call<&IComDpr2::ComProfibusInitSer>(nCardNr, deviceNr, ownDeviceNr, nService, p, error);
    }
    HRESULT ComProfibusInitTel(USHORT nCardNr, BYTE deviceNr, SHORT nService, TYserviceTelParam* p,
                               USHORT* error) override {
      return call<&IComDpr2::ComProfibusInitTel>(nCardNr, deviceNr, nService, p, error);
    }
    HRESULT ComProfibusExit(USHORT* error) override { return call<&IComDpr2::ComProfibusExit>(error); }
    HRESULT ComPfbSend(BYTE functionCall, TYtelAddr address, USHORT options, USHORT bufferMaxSize,
                       USHORT bufferUsedSize, BSTR data, USHORT timeout, BYTE* status, SHORT* invokeHdl,
                       USHORT* error) override {
      return call<&IComDpr2::ComPfbSend>(functionCall, address, options, bufferMaxSize, bufferUsedSize, data,
                                         timeout, status, invokeHdl, error);
    }
    HRESULT ComTelSend(BYTE functionCall, BYTE verbHdl, TYtelSendAnf_ sendAnf, BSTR data, TYtelBroadErr* broadErr,
                       USHORT* error) override {
      return call<&IComDpr2::ComTelSend>(functionCall, verbHdl, sendAnf, data, broadErr, error);
    }
    HRESULT ComPfbGet(TYtelAddr* address, USHORT* bufferMaxSize, USHORT* bufferUsedSize, BSTR* data, USHORT timeout,
                      BYTE* status, USHORT* error) override {
      return call<&IComDpr2::ComPfbGet>(address, bufferMaxSize, bufferUsedSize, data, timeout, status, error);
    }
    HRESULT ComTelGet(BYTE verbHdl, TYtelFlussKont flussKont, TYtelEmpfAntw_* empfAntw, BSTR* data,
                      USHORT* error) override {
      return call<&IComDpr2::ComTelGet>(verbHdl, flussKont, empfAntw, data, error);
    }
    HRESULT ComSerPutCheck(TYtelAddr address, SHORT invokeHdl, USHORT timeout, BYTE* status, USHORT* bufferMaxSize,
                           USHORT* bufferUsedSize, BSTR* data, USHORT* error) override {
      return call<&IComDpr2::ComSerPutCheck>(address, invokeHdl, timeout, status, bufferMaxSize, bufferUsedSize,
                                             data, error);
    }
    HRESULT ComTelTInstall(BYTE aktID, LONG aktTaskPtr, USHORT* error) override {
      return call<&IComDpr2::ComTelTInstall>(aktID, aktTaskPtr, error);
    }
    HRESULT ComTelPcDeaktiv(USHORT addr, USHORT* error) override {
      return call<&IComDpr2::ComTelPcDeaktiv>(addr, error);
    }
    HRESULT ComTelPcDelVerbAddr(TYtelPcVerbAddr verbAddr, USHORT* error) override {
      return call<&IComDpr2::ComTelPcDelVerbAddr>(verbAddr, error);
    }
    HRESULT ComTelPcGetQueueData(SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw, BSTR* data,
                                 USHORT* error) override {
      return call<&IComDpr2::ComTelPcGetQueueData>(empfQId, flussKont, empfAntw, data, error);
    }
    HRESULT ComTelConnect(TYtelVerbAufb verbAufb, BYTE* verbHdl, BYTE* verbStat, USHORT* error) override {
      return call<&IComDpr2::ComTelConnect>(verbAufb, verbHdl, verbStat, error);
    }
    HRESULT ComProfibusInitTelSpontData(USHORT nCardNr, BYTE deviceNr, SHORT nService, TYserviceTelParam* p,
                                        SHORT flagSpontData, USHORT* error) override {
      return call<&IComDpr2::ComProfibusInitTelSpontData>(nCardNr, deviceNr, nService, p, flagSpontData, error);
    }
    HRESULT ComTelDisconnect(BYTE verbHdl, USHORT* error) override {
      return call<&IComDpr2::ComTelDisconnect>(verbHdl, error);
    }
    HRESULT ComTelDisconnect2(USHORT verbHdl, USHORT* error) override {
      return call<&IComDpr2::ComTelDisconnect2>(verbHdl, error);
    }
    HRESULT ComTelTDeInstall(BYTE aktIDMin, BYTE aktIDMax, USHORT* error) override {
      return call<&IComDpr2::ComTelTDeInstall>(aktIDMin, aktIDMax, error);
    }
    HRESULT ComTelConnect2(TYtelVerbAufb verbAufb, USHORT* verbHdl, BYTE* verbStat, USHORT* error) override {
      return call<&IComDpr2::ComTelConnect2>(verbAufb, verbHdl, verbStat, error);
    }
    HRESULT ComTelGet2(USHORT verbHdl, TYtelFlussKont flussKont, TYtelEmpfAntw_* empfAntw, BSTR* data,
                       USHORT* error) override {
      return call<&IComDpr2::ComTelGet2>(verbHdl, flussKont, empfAntw, data, error);
    }
    HRESULT ComTelSend2(BYTE functionCall, USHORT verbHdl, TYtelSendAnf_ sendAnf, BSTR data,
                        TYtelBroadErr2* broadErr, USHORT* error) override {
      return call<&IComDpr2::ComTelSend2>(functionCall, verbHdl, sendAnf, data, broadErr, error);
    }
    HRESULT ComTelPcGetQueueData2(SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw, BSTR* data,
                                  USHORT* verbHdl, USHORT* error) override {
      return call<&IComDpr2::ComTelPcGetQueueData2>(empfQId, flussKont, empfAntw, data, verbHdl, error);
    }
  };
};

PLATFORM_COM_REGISTER(IComDpr2)
