// The connection to the Profibus card service (see profibus.h). Each operation is
// one call of IComDpr2 through the object layer; the service's error number is
// the result, a failed HRESULT is mapped here.
#include "links/profibus/profibus.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "comdpr/com_dpr.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/hresult.h"
#include "platform/text.h"
#include "tavo_error_log.h"

namespace {

// Carries the card's calls to the service object. An operation takes a reference from Service and
// hands it with a lambda to CallService, which merges the service's own error numbers, mapped
// failures and exceptions into one number. Connect, task install and send pass that number through
// Refused, which narrows it to 0 or 974. mf_lInit has to come first, since it creates the object
// and stores the card index that the version query and the telegram set-up send along. Once
// mf_lExit has released the object, calls answer 974, the disconnect 0.
constexpr WORD kBufferMaxSize = 32000;
constexpr BYTE kFunctionSend = 4;

}  // namespace

// The interface pointer, swapped only by mf_lInit and mf_lExit; every call takes
// its own reference so that a release never pulls the object from under a call.
struct CProfibus::Service {
  std::mutex lock;
  platform::ComPtr<IComDpr2> itf;

  // Returns a counted copy, so the lock is held only for the copy and not during the service call
  // that follows.
  platform::ComPtr<IComDpr2> Get() {
    std::lock_guard guard(lock);
    return itf;
  }
  void Set(platform::ComPtr<IComDpr2> p) {
    // Declared outside the guarded block, so the old reference is dropped after the lock is free.
    // Releasing the last reference can run the object's own code, which must not happen while Get
    // is blocked.
    platform::ComPtr<IComDpr2> old;
    {
      std::lock_guard guard(lock);
      old = std::exchange(itf, std::move(p));
    }
  }
};

namespace {

// Runs one method: `noInterface` without object; the service's number; a mapped
// failure of the object layer; 974 after the exception entry.
template <class F>
WORD CallService(const platform::ComPtr<IComDpr2>& itf, const char* comEntry, const char* exceptionEntry, F&& call,
                 WORD noInterface = TAVO_RC_PB_FAILURE) {
  // A missing object is answered without a log entry; the caller chooses the number, 974 unless it
  // passes another.
  if (!itf) return noInterface;
  USHORT error = 0;
  HRESULT hr = S_OK;
  try {
    hr = call(itf.get(), &error);
  } catch (...) {
    TavoLogAt(exceptionEntry, TAVO_LOG_ERROR);
    return TAVO_RC_PB_FAILURE;
  }
  // A failed HRESULT takes precedence: whatever the call left in `error` is then ignored.
  if (FAILED(hr)) return CProfibus::MapFailure(hr, comEntry);
  return error;
}

// Connect, put and task install: any result but 0 is written and becomes 974.
WORD Refused(WORD result, const char* entry) {
  // The number itself survives only in the log: a service error 7 is written as 7 and returned as
  // 974. A 974 that CallService already logged gets this second entry too.
  if (result == 0) return 0;
  TavoLogAt(platform::format(entry, static_cast<int>(result)), TAVO_LOG_ERROR);
  return TAVO_RC_PB_FAILURE;
}

}  // namespace

// Any success code counts as joined, including S_FALSE for a thread that was already a member,
// because each successful CoInitializeEx needs its own CoUninitialize. A refused join must not be
// balanced, or it would undo somebody else's membership.
CPbApartment::CPbApartment() : joined_(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}

CPbApartment::~CPbApartment() {
  if (joined_) platform::CoUninitialize();
}

CProfibus::CProfibus() : service_(std::make_unique<Service>()) {}

// The object is given up by mf_lExit (the card's stop); a connection still held
// here goes with the smart pointer.
CProfibus::~CProfibus() = default;

// Tells only that an object is held; the service is not asked whether it still answers.
bool CProfibus::IsConnected() const { return static_cast<bool>(service_->Get()); }

WORD CProfibus::MapFailure(LONG hr, const char* comEntry) {
  const auto code = static_cast<std::uint32_t>(hr);
  // The cast to unsigned is needed because a failed HRESULT is negative as LONG. The lower bound
  // is exclusive, since 0x80040200 itself would map to 0 and read as success. 0x80040201 gives 1
  // and 0x8004FFFF gives 65023, which still fits a WORD; E_FAIL, 0x80004005, lies below the range
  // and becomes 974 with an entry.
  if (code > 0x80040200u && code <= 0x8004FFFFu) return static_cast<WORD>(code - 0x80040200u);
  TavoLogAt(platform::format(comEntry, static_cast<int>(hr), platform::hresult_text(hr).c_str()), TAVO_LOG_ERROR);
  return TAVO_RC_PB_FAILURE;
}

WORD CProfibus::mf_lInit(WORD cardIndex) {
  // Gives up the former object before the new one is created, so a failed start leaves no object
  // behind and later calls answer 974 instead of reaching the old one.
  service_->Set(nullptr);
  platform::ComPtr<IComDpr2> itf;
  HRESULT hr = S_OK;
  try {
    hr = platform::create_instance<IComDpr2>(CLSID_ComDpr, CLSCTX_ALL, &itf);
  } catch (...) {
    TavoLogAt("CProfibus::mf_lInit unknown exception\n", TAVO_LOG_ERROR);
    return TAVO_RC_PB_FAILURE;
  }
  // A success code with an empty pointer counts as a failure as well, so 0 always means that an
  // object is there.
  if (FAILED(hr) || !itf) {
    TavoLogAt(platform::format("CProfibus::mf_lInit with error: %d", static_cast<int>(hr)), TAVO_LOG_ERROR);
    return TAVO_RC_PB_FAILURE;
  }
  // Stored before the object is published, so a call that finds the object also finds its card
  // index.
  cardIndex_ = cardIndex;
  service_->Set(std::move(itf));
  return 0;
}

WORD CProfibus::mf_lExit() {
  // This local reference keeps the object alive until the function returns, even after
  // Set(nullptr) has dropped the shared one.
  auto itf = service_->Get();
  if (!itf) return TAVO_RC_PB_FAILURE;
  // The merged result cannot tell the two kinds of failure apart: a service error 5 and the
  // HRESULT 0x80040205 both come back as 5. The flag records the difference, because only the
  // failed HRESULT keeps the object.
  bool comFailure = false;
  const WORD result = CallService(itf, "CProfibus::mf_lExit Exception with error: %d : %s",
                                  "CProfibus::mf_lExit unknown exception\n", [&](IComDpr2* s, USHORT* error) {
                                    HRESULT hr = s->ComProfibusExit(error);
                                    comFailure = FAILED(hr);
                                    return hr;
                                  });
  if (!comFailure) service_->Set(nullptr);
  return result;
}

// Sends the index stored by mf_lInit. The version bytes are written by the service, so they mean
// something only when the result is 0.
WORD CProfibus::mf_lDprGetVersion(BYTE* major, BYTE* minor) {
  return CallService(service_->Get(), "CProfibus::mf_lDprGetVersion Exception with error: %d : %s",
                     "CProfibus::mf_lDprGetVersion unknown exception\n", [&](IComDpr2* s, USHORT* error) {
                       return s->ComDprGetVersion(major, minor, cardIndex_, error);
                     });
}

WORD CProfibus::mf_lTelInit(BYTE ownAddress, SHORT service, TYserviceTelParam* params, SHORT spontData) {
  const WORD result = CallService(
      service_->Get(), "CProfibus::mf_lTelInit Exception with error: %d : %s",
      "CProfibus::mf_lTelInit unknown exception\n", [&](IComDpr2* s, USHORT* error) {
        return s->ComProfibusInitTelSpontData(cardIndex_, ownAddress, service, params, spontData, error);
      });
  // Passing this number as success lets the card's start go on to the task install instead of
  // leaving the service again.
  return result == COMDPR_TEL_INIT_OTHER ? 0 : result;
}

WORD CProfibus::mf_lTelTInstall(BYTE aktID, LONG aktTaskPtr) {
  const WORD result = CallService(service_->Get(), "CProfibus::mf_lTelTInstall Exception with error: %d : %s",
                                  "CProfibus::mf_lTelTInstall unknown exception\n",
                                  [&](IComDpr2* s, USHORT* error) { return s->ComTelTInstall(aktID, aktTaskPtr, error); });
  return Refused(result, "CProfibus::mf_lTelTInstall with error: %d");
}

WORD CProfibus::mf_lTelConnect(const TYtelVerbAufb& setup, BYTE* handle, BYTE* state) {
  const WORD result = CallService(service_->Get(), "CProfibus::mf_lTelConnect Exception with error: %d : %s",
                                  "CProfibus::mf_lTelConnect unknown exception\n", [&](IComDpr2* s, USHORT* error) {
                                    return s->ComTelConnect(setup, handle, state, error);
                                  });
  return Refused(result, "CProfibus::mf_lTelConnect with error: %d");
}

WORD CProfibus::mf_lTelPut(BYTE handle, const TavoPbSendRequest& request) {
  // Zero-initialised, so fields not set below go out as 0.
  TYtelSendAnf_ anf{};
  anf.stnAdr.region = request.region;
  anf.stnAdr.zielAdr = request.zielAdr;
  anf.flussKont.timeout = request.timeout;
  anf.flussKont.retryLimit = request.retryLimit;
  anf.ack = request.ack;
  anf.antwort = request.antwort;
  anf.moreData = request.moreData;
  anf.bufferMaxSize = kBufferMaxSize;
  anf.bufferUsedSize = request.length;
  WORD result = 0;
  // Built from pointer and length, so zero bytes inside a telegram do not end it. A null data
  // pointer is never read; it gives an empty string.
  platform::Bstr data = platform::Bstr::from_bytes(
      std::string_view(reinterpret_cast<const char*>(request.data), request.data ? request.length : 0));
  if (!data.get()) {
    result = TAVO_RC_PB_FAILURE;  // no memory for the string
  } else {
    TYtelBroadErr broadErr{};
    result = CallService(service_->Get(), "CProfibus::mf_lTelPut Exception with error: %d : %s",
                         "CProfibus::mf_lTelPut unknown exception\n", [&](IComDpr2* s, USHORT* error) {
                           return s->ComTelSend(kFunctionSend, handle, anf, data.get(), &broadErr, error);
                         });
  }
  // The failed allocation runs through here too and so gets the same entry as a send the service
  // refused.
  return Refused(result, "CProfibus::mf_lTelPut with error: %d");
}

WORD CProfibus::mf_lTelDisconnect(BYTE handle) {
  // Without an object there is nothing left to close, so 0 lets the caller's clean-up continue as
  // after a normal disconnect.
  return CallService(
      service_->Get(), "CProfibus::mf_lTelDisconnect exception with error: %d : %s",
      "CProfibus::mf_lTelDisconnect unknown exception\n",
      [&](IComDpr2* s, USHORT* error) { return s->ComTelDisconnect(handle, error); }, 0);
}

WORD CProfibus::mf_lTelPcDeaktiv(WORD address) {
  // Service error numbers go back unlogged; only a failure of the object layer or an exception can
  // write an entry here.
  return CallService(service_->Get(), "CProfibus::mf_lTelPcDeaktiv exception with error: %d : %s",
                     "CProfibus::mf_lTelPcDeaktiv unknown exception\n",
                     [&](IComDpr2* s, USHORT* error) { return s->ComTelPcDeaktiv(address, error); });
}

WORD CProfibus::mf_lTelPcDelVerbAddr(const TYtelPcVerbAddr& address) {
  return CallService(service_->Get(), "CProfibus::mf_lTelPcDelVerbAddr exception with error: %d : %s",
                     "CProfibus::mf_lTelPcDelVerbAddr unknown exception\n",
                     [&](IComDpr2* s, USHORT* error) { return s->ComTelPcDelVerbAddr(address, error); });
}

WORD CProfibus::mf_lTelPcGetQueueData(SHORT queue, TYtelFlussKont* flow, TavoPbReceived* received) {
  // The service fills locals first, so a failed call does not disturb the caller's record. The
  // Bstr owns the string the service returns and frees it on each way out.
  TYtelEmpfAntw_ header{};
  platform::Bstr data;
  const WORD result = CallService(service_->Get(), "CProfibus::mf_lTelPcGetQueueData exception with error: %d : %s",
                                  "CProfibus::mf_lTelPcGetQueueData unknown exception\n",
                                  [&](IComDpr2* s, USHORT* error) {
                                    return s->ComTelPcGetQueueData(queue, flow, &header, data.put(), error);
                                  });
  if (result != 0) return result;
  received->quellAdr = header.quellAdr;
  received->ack = header.ack;
  received->antwort = header.antwort;
  received->moreData = header.moreData;
  received->bufferMaxSize = header.bufferMaxSize;
  // Copy only what arrived: the header's count may claim more than the string holds.
  const std::string_view bytes = data.bytes();
  const size_t announced = header.bufferUsedSize;
  if (bytes.size() != announced) {
    TavoLogAt(platform::format("CProfibus::mf_lTelPcGetQueueData: %u bytes announced, %u bytes received",
                              static_cast<unsigned>(announced), static_cast<unsigned>(bytes.size())), TAVO_LOG_ERROR);
  }
  // The smaller count wins. With 120 bytes announced and 100 received, 100 are copied; with 100
  // announced and 120 received, the last 20 are dropped. Both cases were logged above.
  const size_t count = std::min(announced, bytes.size());
  try {
    received->data.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  } catch (const std::bad_alloc&) {
    // No room for the bytes: the data is dropped, the caller sees a failed fetch.
    TavoLogAt(platform::format("CProfibus::mf_lTelPcGetQueueData: no memory for %u bytes", static_cast<unsigned>(count)), TAVO_LOG_ERROR);
    received->data.clear();
    return TAVO_RC_PB_FAILURE;
  }
  return 0;
}
