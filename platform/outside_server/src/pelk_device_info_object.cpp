// The stand-in's device-information object.
#include "pelk_device_info_object.h"

#include "outside_server/simulated_device.h"
#include "outside_server/simulated_devices.h"
#include "platform/bstr.h"

namespace outside_server {

// Gives the fixed text for a result code. The strings are literals, so nothing here needs freeing;
// Error copies the text into a BSTR for the client. A code without its own case gets the default
// text rather than null.
const char16_t* PelkErrorText(LONG error) {
  switch (error) {
    case kPelkOk:
      return u"no error";
    case kPelkNotOpen:
      return u"the device information is not open";
    case kPelkNoClient:
      return u"no client name given";
    case kPelkNoDevices:
      return u"the device list cannot be read";
    case kPelkUnknownHandle:
      return u"no exchange or queue of that name";
    case kPelkNoData:
      return u"no data waits";
    case kPelkAlreadyOpen:
      return u"a device is open already";
    case kPelkUnknownDevice:
      return u"no parameters of that name";
    case kPelkResetDone:
      return u"the exchange was reset";
    case kPelkDeviceRefused:
      return u"the device cannot be opened";
    default:
      return u"device error";
  }
}

// Answers for IDispatch and refuses other ids with E_NOINTERFACE.
HRESULT PelkDeviceInfoObject::QueryOther(REFIID riid, void** object) {
  if (riid != IID_IDispatch) return E_NOINTERFACE;
  *object = static_cast<IDispatch*>(this);
  return S_OK;
}

// Remembers the failure for a later Error call and hands the code back, so a method can store and
// report it in one statement. The caller must hold mutex_, because the write is not locked here.
// No successful call resets last_error_, so Error keeps giving the latest failure.
LONG PelkDeviceInfoObject::Fail(LONG error) {
  last_error_ = error;
  return error;
}

// Reads the script afresh, so a changed version line shows at the next call. No member is touched,
// hence no lock.
HRESULT PelkDeviceInfoObject::GetPelkVersion(BSTR* version) {
  if (!version) return E_POINTER;
  JournalCall(u"Info.GetPelkVersion");
  *version = platform::SysAllocString(ReadSimulatedDevice().version.c_str());
  return S_OK;
}

// Needs no Open, so a client can ask why Open itself was refused.
HRESULT PelkDeviceInfoObject::Error(LONG* error, LONG* system_error, BSTR* text) {
  if (!error || !system_error || !text) return E_POINTER;
  std::lock_guard lock(mutex_);
  *error = last_error_;
  *system_error = 0;
  *text = platform::SysAllocString(PelkErrorText(last_error_));
  return S_OK;
}

// Before a successful Open and after Close the name is an empty string, and the result is still
// kPelkOk.
HRESULT PelkDeviceInfoObject::GetClientName(BSTR* client, LONG* result) {
  if (!client || !result) return E_POINTER;
  std::lock_guard lock(mutex_);
  *client = platform::SysAllocString(client_.c_str());
  *result = kPelkOk;
  return S_OK;
}

// Refusals travel in two layers: the HRESULT is S_OK once the out pointer is usable, and *result
// tells whether the name was accepted. A second Open replaces the client name.
HRESULT PelkDeviceInfoObject::Open(BSTR user, LONG* result) {
  if (!result) return E_POINTER;
  // Written ahead of the name check, so the journal holds refused opens too.
  JournalCall(u"Info.Open " + (user ? std::u16string(user, platform::SysStringLen(user)) : std::u16string()));
  std::lock_guard lock(mutex_);
  // Returning here leaves client_ and open_ as they were, so a refused Open does not close an
  // earlier one.
  if (!user || platform::SysStringLen(user) == 0) {
    *result = Fail(kPelkNoClient);
    return S_OK;
  }
  client_.assign(user, platform::SysStringLen(user));
  open_ = true;
  *result = kPelkOk;
  return S_OK;
}

// Succeeds without a preceding Open as well. The last error survives it.
HRESULT PelkDeviceInfoObject::Close(LONG* result) {
  if (!result) return E_POINTER;
  std::lock_guard lock(mutex_);
  client_.clear();
  open_ = false;
  *result = kPelkOk;
  return S_OK;
}

// Unlike GetDevice this works without Open. When the device file cannot be read, *count keeps the
// caller's value.
HRESULT PelkDeviceInfoObject::GetDeviceCount(LONG* count, LONG* result) {
  if (!count || !result) return E_POINTER;
  std::u16string text;
  long n = 0;
  std::lock_guard lock(mutex_);
  if (!ReadSimulatedDevices(&text, &n)) {
    *result = Fail(kPelkNoDevices);
    return S_OK;
  }
  *count = static_cast<LONG>(n);
  *result = kPelkOk;
  return S_OK;
}

// The out values are cleared before the checks, so after a refusal the caller holds a null list
// and a count of 0, not leftovers.
HRESULT PelkDeviceInfoObject::GetDevice(BSTR* list, LONG* count, LONG* result) {
  if (!list || !count || !result) return E_POINTER;
  *list = nullptr;
  *count = 0;
  std::lock_guard lock(mutex_);
  if (!open_) {
    *result = Fail(kPelkNotOpen);
    return S_OK;
  }
  std::u16string text;
  long n = 0;
  if (!ReadSimulatedDevices(&text, &n)) {
    *result = Fail(kPelkNoDevices);
    return S_OK;
  }
  *list = platform::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  *count = static_cast<LONG>(n);
  *result = kPelkOk;
  return S_OK;
}

}  // namespace outside_server
