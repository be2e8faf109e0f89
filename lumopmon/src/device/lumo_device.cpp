// LumoDevice: construction, the server object, the device's open and close, the
// request/response exchange and its reply checks.
#include "device/lumo_device.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "platform/apartment.h"
#include "platform/hresult.h"
#include "settings/general_settings.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

namespace {
constexpr const char* kModule = "lumodevice";
}  // namespace

void TelFree::operator()(CTavoTel* tel) const { FreeTel(tel); }

// Returns before any formatting when there is no logger or the level is above the logger's. Text
// beyond 1023 characters is cut. The finished text is passed on through "%s", so a percent sign in
// it is not taken for a format again.
void LumoDevice::log(LogSite site, unsigned level, const char* format, ...) {
  if (!logger_ || level > logger_->level()) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logger_->printMessage(site, level, "%s", text);
}

// A failed COM start does not throw: initError_ keeps the failure and comToRelease_ is not set
// here, so the destructor leaves out the matching exit calls. S_FALSE, COM already initialised on
// this thread, passes as success and needs its CoUninitialize as well.
LumoDevice::LumoDevice(LONG category, LogThread* logger) : category_(category), logger_(logger) {
  log(kModule, LOG_DEBUG, "LumoDevice::LumoDevice()");
  getGeneralSetting(setting::kDeviceOpenDelay);
  getGeneralSetting(setting::kDeviceOpenTimeout);
  HRESULT hr = platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(hr)) {
    log(kModule, LOG_ERROR, "CoInitialize() failed, rc=%d", static_cast<int>(hr));
    initError_ = LUMO_RC_FAILURE;
    return;
  }
  TavoTelMgrInit();
  initialised_ = true;
  comToRelease_ = true;
}

// The order matters: release() runs while the device is still open, then the handle is closed,
// then the server object is dropped, and COM is shut down last, because an interface pointer must
// not be released after CoUninitialize.
LumoDevice::~LumoDevice() {
  log(kModule, LOG_DEBUG, "LumoDevice::~LumoDevice()");
  if (lockHandle_ != 0) release();
  if (open_ && server_) {
    LONG state = 0;
    server_->Close(deviceHandle_, &state);
  }
  open_ = false;
  if (server_) {
    log(kModule, LOG_DEBUG, "pTavoServer->Release()");
    server_.reset();
  }
  if (comToRelease_) {
    TavoTelMgrExit();
    platform::CoUninitialize();
    log(kModule, LOG_DEBUG, "CoUninitialize()");
  }
}

// Creates the server object in server_ and retries only on E_ACCESSDENIED; another failure ends it
// at once. A nonzero result leads openDevice to count the try as failed.
int LumoDevice::openServer() {
  log(kModule, LOG_DEBUG, "LumoDevice::openServer()");
  // A delay of 0 would make the attempts endless and the waits empty: 1 ms.
  unsigned delay = getGeneralSetting(setting::kDeviceOpenDelay);
  if (delay == 0) delay = 1;
  // Both settings are in milliseconds. A timeout of 30000 with a delay of 1000 gives 30 retries
  // after the first call, so 31 calls in all; a timeout shorter than the delay gives no retry.
  const unsigned attempts = getGeneralSetting(setting::kDeviceOpenTimeout) / delay;
  if (category_ == 80160 || category_ == 1) {
    log(kModule, LOG_DEBUG, "CoCreateInstance(CLSID_TavoDriverCommunication,...)");
  } else if (category_ == 58) {
    log(kModule, LOG_DEBUG, "CoCreateInstance(CLSID_Lumo58DriverCommunication,...)");
  }
  HRESULT hr = createDeviceServer(category_, &server_);
  for (unsigned retry = 0; hr == E_ACCESSDENIED; ++retry) {
    if (retry == attempts) {
      log(kModule, LOG_ERROR, "CoCreateInstance() returned E_ACCESSDENIED again, leaving now...");
      return LUMO_RC_NO_SERVER;
    }
    log(kModule, LOG_WARNING, "CoCreateInstance() returned E_ACCESSDENIED, will retry in 1 second...");
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    hr = createDeviceServer(category_, &server_);
  }
  if (FAILED(hr)) {
    log(kModule, LOG_ERROR, "CoCreateInstance() failed, rc=0x%x", static_cast<unsigned>(hr));
    server_.reset();
    return LUMO_RC_NO_SERVER;
  }
  return 0;
}

// Makes up to three tries, 500 ms apart, and reuses a server object left by closeDevice. Each try
// without an object can also take openServer's whole retry time. On failure server_ is empty and
// open_ is false, which is what exchange checks before it makes a call.
int LumoDevice::openDevice(std::u16string_view deviceName) {
  log(kModule, LOG_DEBUG, "LumoDevice::openDevice()");
  deviceName_ = platform::Bstr(deviceName);
  clientName_ = platform::Bstr(u"spoolgate");
  for (int triesLeft = 3; triesLeft > 0; --triesLeft) {
    bool haveServer = true;
    if (!server_) {
      log(kModule, LOG_DEBUG, "Opening device at communication server...");
      haveServer = openServer() == 0;
    } else {
      log(kModule, LOG_DEBUG, "Re-use device at communication server...");
    }
    if (haveServer) {
      LONG state = 0;
      HRESULT hr = server_->Open(deviceName_.get(), clientName_.get(), &deviceHandle_, &state);
      if (FAILED(hr)) {
        log(kModule, LOG_WARNING, "Open() failed ... %u tries left", static_cast<unsigned>(triesLeft));
        // The kept object may belong to a server process that has ended. Dropping it makes the
        // next try create a new one instead of calling the same object again.
        server_.reset();
      } else if (state == 0) {
        log(kModule, LOG_DEBUG, "Open() was successfull, connection handle = 0x%x",
            static_cast<unsigned>(deviceHandle_));
        open_ = true;
        return 0;
      } else {
        log(kModule, LOG_ERROR, "Open() failed with lState=%d", static_cast<int>(state));
        // A nonzero state is the server's own answer, not a failed call, so the remaining tries
        // are skipped.
        break;
      }
    }
    if (triesLeft > 1) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  server_.reset();
  open_ = false;
  return LUMO_RC_NO_DEVICE;
}

// Keeps server_, so the next openDevice can skip creating the object. The result is 0 whatever the
// server answers; its state is only logged.
int LumoDevice::closeDevice() {
  log(kModule, LOG_DEBUG, "LumoDevice::closeDevice()");
  if (open_ && server_) {
    LONG state = 0;
    server_->Close(deviceHandle_, &state);
    log(kModule, LOG_DEBUG, "pTavoServer->Close() returned %d", static_cast<int>(state));
  }
  open_ = false;
  return 0;
}

// Asks the open device for its information at level 1 and takes 100 off the number found there:
// 1000 gives 900. Without an open device or a usable answer the caller gets the fallback, not an
// error.
int LumoDevice::getTelMaxSize() {
  constexpr int kFallback = 125;  // the serial link's: 450 / 2 - 100
  if (!server_ || !open_) {
    log(kModule, LOG_WARNING, "getTelMaxSize(): device not opened, assuming %d", kFallback);
    return kFallback;
  }
  platform::Bstr info;
  LONG err = 0;
  HRESULT hr = server_->GetDeviceInformation(deviceHandle_, 1, info.put(), &err);
  // The BSTR is used as a container of raw bytes, so its length is checked before four of them are
  // copied out.
  std::string_view bytes = info.bytes();
  if (FAILED(hr) || err != 0 || bytes.size() < 4) {
    log(kModule, LOG_WARNING, "GetDeviceInformation() failed (hr=0x%x, rc=%d), assuming %d",
        static_cast<unsigned>(hr), static_cast<int>(err), kFallback);
    return kFallback;
  }
  std::int32_t value = 0;
  std::memcpy(&value, bytes.data(), 4);  // the machine's byte order
  return value - 100;
}

// Takes over the telegram and frees it once it is converted, whether or not the sending works.
// PrepareToSend has to run before the conversion. The result is the conversion's error,
// LUMO_SERVER_CALL_FAILED for a failed COM call, or the low 16 bits of the server's error. server_
// must be set; exchange checks that.
WORD LumoDevice::sendRequest(LONG deviceHandle, LONG* receiveHandle, TelPtr tel, DWORD timeoutMs) {
  tel->PrepareToSend(0, 0);
  BSTR text = nullptr;
  WORD rc = TavoTelToBstr(tel.get(), &text);
  tel.reset();
  // Ownership is taken before rc is looked at, so the string is freed on the error return too.
  platform::Bstr owned = platform::Bstr::adopt(text);
  if (rc != 0) return rc;
  LONG err = 0;
  HRESULT hr = server_->SendRequest(deviceHandle, receiveHandle, owned.get(), static_cast<LONG>(timeoutMs), &err);
  if (FAILED(hr)) return LUMO_SERVER_CALL_FAILED;
  return static_cast<WORD>(err & 0xFFFF);
}

// *more and *tel are written only when the server reports no error, and more may be null. A text
// that does not parse gives the parser's code, so a zero result means both the call and the
// parsing succeeded.
WORD LumoDevice::receiveResponse(LONG deviceHandle, LONG receiveHandle, TelPtr* tel, BYTE* more,
                                 DWORD timeoutMs) {
  platform::Bstr text;
  LONG moreValue = 0;
  LONG err = 0;
  HRESULT hr = server_->ReceiveResponse(deviceHandle, receiveHandle, text.put(), &moreValue,
                                        static_cast<LONG>(timeoutMs), &err);
  if (FAILED(hr)) return LUMO_SERVER_CALL_FAILED;
  if (err != 0) return static_cast<WORD>(err & 0xFFFF);
  if (more) *more = moreValue == 1 ? 1 : 0;
  CTavoTel* parsed = nullptr;
  WORD rc = BstrToTavoTel(text.get(), &parsed);
  tel->reset(parsed);
  return rc;
}

TelPtr LumoDevice::newTelegram(WORD addressWord, std::size_t dataSize) {
  log(kModule, LOG_DEBUG, "Allocating new telegram...");
  TelPtr tel;
  // The size is checked before it is narrowed to a WORD: 65636 would otherwise turn into 100. A
  // size over the limit and a failed allocation both give an empty pointer, which callers must
  // test.
  if (dataSize <= TAVO_TEL_MAX_DATA_SIZE) tel.reset(TavoCreateTel(addressWord, static_cast<WORD>(dataSize)));
  if (!tel) log(kModule, LOG_ERROR, "Can't allocate new telegram...");
  return tel;
}

int LumoDevice::dropReply(TelPtr* reply, int rc) {
  reply->reset();
  log(kModule, LOG_DEBUG, "Deleted Received Telegram...");
  return rc;
}

// Sends one request and waits for its response; the request is consumed in every case. When a
// receive fails, the receive handle is aborted at the server and the reply emptied. Callers read
// the reply only after a 0.
int LumoDevice::exchange(TelPtr request, TelPtr* reply, DWORD sendTimeout, DWORD receiveTimeout, const char* tag,
                         unsigned sendFailureLevel) {
  // After a failed open there is no server to talk to: answer without a call.
  if (!server_ || !open_) {
    log(kModule, LOG_ERROR, "Device not opened");
    return LUMO_RC_NO_COMM;
  }
  log(kModule, LOG_DEBUG, "Sending telegram%s...", tag);
  LONG receiveHandle = 0;
  WORD rc = sendRequest(deviceHandle_, &receiveHandle, std::move(request), sendTimeout);
  if (rc != 0) {
    log(kModule, sendFailureLevel, "Error sending telegram%s: %d", tag, rc);
    return LUMO_RC_NO_COMM;
  }
  log(kModule, LOG_DEBUG, "Receiving response%s...", tag);
  BYTE more = 0;
  rc = receiveResponse(deviceHandle_, receiveHandle, reply, &more, receiveTimeout);
  if (rc == 0) return 0;
  // A parsing error may have left a telegram here, and the caller must not see one beside an
  // error.
  reply->reset();
  if (rc == LUMO_SERVER_TIMEOUT) {
    log(kModule, LOG_DEBUG, "Error while receiving response! err=%d", rc);
  } else {
    log(kModule, LOG_DEBUG, "Error while Receiving response! err=%d", rc);
  }
  LONG status = 0;
  HRESULT hr = server_->Abort(deviceHandle_, receiveHandle, &status);
  if (FAILED(hr)) {
    log(kModule, LOG_ERROR, "DCOM-Error while aborting! hr=%d", static_cast<int>(hr));
    if (hr == RPC_E_DISCONNECTED) {
      // The server is gone (its service starts it again): a lost connection, not
      // the printer's refusal. The device is opened anew at a new server object.
      log(kModule, LOG_WARNING, "Connection to the communication server lost...");
      // Clearing both makes further exchanges answer LUMO_RC_NO_COMM until openDevice has
      // succeeded again.
      server_.reset();
      open_ = false;
      return LUMO_RC_NO_COMM;
    }
    return LUMO_RC_FAILURE;
  }
  if (status != 0) log(kModule, LOG_ERROR, "Error while aborting! lStatus=%d", static_cast<int>(status));
  // The receive error decides the result; a nonzero abort status is only logged.
  return rc == LUMO_SERVER_TIMEOUT ? LUMO_RC_TIMEOUT : LUMO_RC_NO_COMM;
}

// The reply must begin with the code that was asked for; a different one, such as a refusal's,
// gives LUMO_RC_NO_HANDLE.
int LumoDevice::readValue(CTavoTel* reply, WORD code, DWORD* value) {
  reply->StartRead();
  WORD got = 0;
  if (!reply->GetWord(&got) || got != code) {
    log(kModule, LOG_ERROR, "Received telegram: 0x%04x", got);
    return LUMO_RC_NO_HANDLE;
  }
  // Bits 8 to 10 of the code tell the value's size: 0x0120 has type 1, one word. Type 2 has two
  // words, the high one first, so 1 and 5 make 65541.
  const int type = (code >> 8) & 7;
  WORD high = 0, low = 0;
  if (type == 2) {
    if (!reply->GetWord(&high) || !reply->GetWord(&low)) return LUMO_RC_NO_HANDLE;
    *value = DWORD(high) << 16 | low;
  } else if (type == 1) {
    if (!reply->GetWord(&low)) return LUMO_RC_NO_HANDLE;
    *value = low;
  }
  return 0;
}

bool LumoDevice::readAck(CTavoTel* reply, WORD* func, WORD* ret, WORD* debug) {
  *func = *ret = *debug = 0;
  // A negative acknowledgement's list carries the refused request's code (0x4102),
  // the return code (0x4101) and the debug code (0x4103).
  return reply->IsAck(func, ret, debug);
}

// Gives 0 for a positive acknowledgement and leaves ret and debug untouched; on a refusal it fills
// those that are not null.
int LumoDevice::ackResult(CTavoTel* reply, WORD* ret, WORD* debug, const char* tag) {
  WORD func, r, d;
  if (readAck(reply, &func, &r, &d)) return 0;
  if (ret) *ret = r;
  if (debug) *debug = d;
  (void)tag;
  // The return code is shown as a signed number: 0xFFFF appears as -1.
  log(kModule, LOG_ERROR, "Device didn't ack our request! func=%d, ret=%d, debug=%d", func,
      static_cast<int>(static_cast<SHORT>(r)), d);
  return LUMO_RC_FAILURE;
}

// Asks for one value by its code. The type bits choose both the request's form and the output:
// type 7, as in 0x970C, fills text, the others fill value, so the caller must pass the pointer
// that fits. The blank or 0 sent along is only a filler.
int LumoDevice::readRequest(WORD code, DWORD* value, std::string* text, unsigned sendFailureLevel) {
  TelPtr tel = newTelegram(0, 200);
  if (!tel) return LUMO_RC_FAILURE;
  const int type = (code >> 8) & 7;
  if (type == 7) {
    tel->PutTCom(code, " ", 1);
  } else if (type == 1) {
    tel->PutWCom(code, 0);
  } else {
    tel->PutLCom(code, 0);
  }
  // Sending and receiving each get the full timeout, so together they can take twice as long.
  const DWORD t = getDeviceTimeout();
  TelPtr reply;
  int rc = exchange(std::move(tel), &reply, t, t, "", sendFailureLevel);
  if (rc != 0) return rc;
  if (type == 7) {
    reply->StartRead();
    WORD got = 0;
    // Reading the code also moves past it, so GetTxt starts at the text.
    if (!reply->GetWord(&got) || got != code) {
      log(kModule, LOG_ERROR, "Received telegram: 0x%04x", got);
      rc = LUMO_RC_NO_HANDLE;
    } else {
      reply->GetTxt(*text);
    }
  } else {
    rc = readValue(reply.get(), code, value);
  }
  return dropReply(&reply, rc);
}

// Sends a value and takes the result from the acknowledgement. For type 1 only the low 16 bits go
// out. If the exchange itself fails, ret and debug keep their old values.
int LumoDevice::writeRequest(WORD code, DWORD value, WORD* ret, WORD* debug) {
  TelPtr tel = newTelegram(1, 200);
  if (!tel) return LUMO_RC_FAILURE;
  if (((code >> 8) & 7) == 1) {
    tel->PutWCom(code, static_cast<WORD>(value));
  } else {
    tel->PutLCom(code, value);
  }
  const DWORD t = getDeviceTimeout();
  TelPtr reply;
  int rc = exchange(std::move(tel), &reply, t, t);
  if (rc != 0) return rc;
  // ackResult is an argument, so it reads the reply before dropReply frees it.
  return dropReply(&reply, ackResult(reply.get(), ret, debug));
}
