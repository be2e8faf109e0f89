// comdpr_echo_server: a local server of the class ComDpr built only for tests. Its
// objects answer every IComDpr2 call from the arguments that arrived, so a client
// can see that records, numbers and byte strings crossed the process boundary
// unchanged in both directions. It ends with its last object.
#include <cstring>

#include "comdpr/com_dpr.h"
#include "platform/apartment.h"
#include "platform/com_object.h"
#include "platform/com_runtime.h"
#include "platform/message_queue.h"

namespace {

DWORD g_loop_thread = 0;

class Module : public platform::ComModule {
 public:
  LONG Unlock() override {
    LONG n = --lock_count_;
    if (n == 0) platform::PostThreadMessage(g_loop_thread, WM_QUIT, 0, 0);
    return n;
  }
};
Module g_module;

class EchoComDpr : public platform::ComObject<IComDpr2> {
 public:
  HRESULT ComDprGetVersion(BYTE* vorKomma, BYTE* nachKomma, USHORT nCardNr, USHORT* retVal) override {
    *vorKomma = static_cast<BYTE>(nCardNr + 1);
    *nachKomma = static_cast<BYTE>(nCardNr + 2);
    *retVal = 0;
    return S_OK;
  }
  HRESULT ComProfibusInitSer(USHORT, BYTE, BYTE, SHORT, TYserviceSerParam*, USHORT* error) override {
    return NoDevice(error);
  }
  HRESULT ComProfibusInitTel(USHORT, BYTE, SHORT, TYserviceTelParam*, USHORT* error) override {
    return NoDevice(error);
  }
  HRESULT ComProfibusExit(USHORT* error) override {
    *error = 0;
    return S_OK;
  }
  HRESULT ComPfbSend(BYTE, TYtelAddr, USHORT, USHORT, USHORT, BSTR, USHORT, BYTE*, SHORT*, USHORT* error) override {
    return NoDevice(error);
  }
  // The request's 14 bytes come back in the station errors, the data's byte count
  // as the station count; the error number is function × 256 + handle.
  HRESULT ComTelSend(BYTE functionCall, BYTE verbHdl, TYtelSendAnf_ sendAnf, BSTR data, TYtelBroadErr* broadErr,
                     USHORT* error) override {
    broadErr->anzStn = static_cast<USHORT>(platform::SysStringByteLen(data));
    std::memcpy(static_cast<void*>(broadErr->sendErr), &sendAnf, sizeof sendAnf);
    *error = static_cast<USHORT>(functionCall * 256 + verbHdl);
    return S_OK;
  }
  HRESULT ComPfbGet(TYtelAddr*, USHORT*, USHORT*, BSTR*, USHORT, BYTE*, USHORT* error) override {
    return NoDevice(error);
  }
  HRESULT ComTelGet(BYTE, TYtelFlussKont, TYtelEmpfAntw_*, BSTR*, USHORT* error) override { return NoDevice(error); }
  HRESULT ComSerPutCheck(TYtelAddr, SHORT, USHORT, BYTE*, USHORT*, USHORT*, BSTR*, USHORT* error) override {
    return NoDevice(error);
  }
  HRESULT ComTelTInstall(BYTE aktID, LONG aktTaskPtr, USHORT* error) override {
    *error = static_cast<USHORT>(aktID + aktTaskPtr);
    return S_OK;
  }
  HRESULT ComTelPcDeaktiv(USHORT addr, USHORT* error) override {
    *error = addr;
    return S_OK;
  }
  HRESULT ComTelPcDelVerbAddr(TYtelPcVerbAddr verbAddr, USHORT* error) override {
    *error = static_cast<USHORT>(verbAddr.addr * 1000 + verbAddr.verbHdl);
    return S_OK;
  }
  // Data "\0A\0" from the station named by the queue's low byte; the flow
  // control's retry limit comes back raised by one.
  HRESULT ComTelPcGetQueueData(SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw, BSTR* data,
                               USHORT* error) override {
    flussKont->retryLimit = static_cast<BYTE>(flussKont->retryLimit + 1);
    empfAntw->quellAdr = static_cast<BYTE>(empfQId);
    empfAntw->bufferMaxSize = flussKont->timeout;
    empfAntw->bufferUsedSize = 3;
    *data = platform::SysAllocStringByteLen("\0A\0", 3);
    *error = 0;
    return S_OK;
  }
  HRESULT ComTelConnect(TYtelVerbAufb verbAufb, BYTE* verbHdl, BYTE* verbStat, USHORT* error) override {
    *verbHdl = static_cast<BYTE>(verbAufb.stnAdr.zielAdr + *verbHdl + 1);
    *verbStat = verbAufb.aktStDat.prio;
    *error = verbAufb.aktStDat.aktID;
    return S_OK;
  }
  // 6169, with the card number in sysChkSum and the flag in freeVerbTime.
  HRESULT ComProfibusInitTelSpontData(USHORT nCardNr, BYTE deviceNr, SHORT nService, TYserviceTelParam* p,
                                      SHORT flagSpontData, USHORT* error) override {
    p->sysChkSum = nCardNr * 100 + deviceNr * 10 + nService;
    p->freeVerbTime = flagSpontData;
    p->timeout = static_cast<USHORT>(p->timeout + 1);
    *error = COMDPR_TEL_INIT_OTHER;
    return S_OK;
  }
  // Handle 0xEE fails in the object layer with a service number inside the HRESULT.
  HRESULT ComTelDisconnect(BYTE verbHdl, USHORT* error) override {
    if (verbHdl == 0xEE) return static_cast<HRESULT>(0x80040205u);
    *error = verbHdl;
    return S_OK;
  }
  HRESULT ComTelDisconnect2(USHORT, USHORT* error) override { return NoDevice(error); }
  HRESULT ComTelTDeInstall(BYTE, BYTE, USHORT* error) override { return NoDevice(error); }
  HRESULT ComTelConnect2(TYtelVerbAufb, USHORT*, BYTE*, USHORT* error) override { return NoDevice(error); }
  HRESULT ComTelGet2(USHORT, TYtelFlussKont, TYtelEmpfAntw_*, BSTR*, USHORT* error) override {
    return NoDevice(error);
  }
  HRESULT ComTelSend2(BYTE, USHORT, TYtelSendAnf_, BSTR, TYtelBroadErr2*, USHORT* error) override {
    return NoDevice(error);
  }
  HRESULT ComTelPcGetQueueData2(SHORT, TYtelFlussKont*, TYtelEmpfAntw_*, BSTR*, USHORT*, USHORT* error) override {
    return NoDevice(error);
  }

 private:
  static HRESULT NoDevice(USHORT* error) {
    *error = COMDPR_INVALID;
    return S_OK;
  }
};

}  // namespace

int main() {
  g_loop_thread = platform::GetCurrentThreadId();
  if (FAILED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  platform::ComPtr<IClassFactory> factory(new platform::ClassFactory<EchoComDpr>(&g_module));
  DWORD cookie = 0;
  if (FAILED(platform::CoRegisterClassObject(CLSID_ComDpr, factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                             &cookie))) {
    return 4;
  }
  MSG msg;
  while (platform::GetMessage(&msg)) {
  }
  platform::CoRevokeClassObject(cookie);
  platform::CoUninitialize();
  return 0;
}
