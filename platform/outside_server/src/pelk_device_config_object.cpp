// The stand-in's device-configuration object.
#include "pelk_device_config_object.h"

#include <string>

#include "outside_server/pelk_device_info.h"
#include "outside_server/simulated_device.h"
#include "platform/bstr.h"

namespace outside_server {

namespace {

// A null BSTR reads as empty text, so Open treats null and empty client names alike.
std::u16string Text(BSTR b) { return b ? std::u16string(b, platform::SysStringLen(b)) : std::u16string(); }
BSTR Alloc(const std::u16string& s) { return platform::SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

}  // namespace

HRESULT PelkDeviceConfigObject::QueryOther(REFIID riid, void** object) {
  if (riid != IID_IDispatch) return E_NOINTERFACE;
  *object = static_cast<IDispatch*>(this);
  return S_OK;
}

// Changes last_error_ without locking; the caller holds mutex_.
LONG PelkDeviceConfigObject::Fail(LONG error) {
  last_error_ = error;
  return error;
}

// The client name is tested and journaled but not stored. Opening an object that is already open
// succeeds again.
HRESULT PelkDeviceConfigObject::Open(BSTR client, LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"Config.Open " + Text(client));
  std::lock_guard lock(mutex_);
  if (Text(client).empty()) {
    *result = Fail(kPelkNoClient);
    return S_OK;
  }
  open_ = true;
  *result = 0;
  return S_OK;
}

// Leaves the object closed in either case; only the result tells whether it had been open.
HRESULT PelkDeviceConfigObject::Close(LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"Config.Close");
  std::lock_guard lock(mutex_);
  *result = open_ ? 0 : Fail(kPelkNotOpen);
  open_ = false;
  return S_OK;
}

HRESULT PelkDeviceConfigObject::GetDevice(BSTR* config, LONG* result) {
  if (!config || !result) return E_POINTER;
  *config = nullptr;
  JournalCall(u"Config.GetDevice");
  // The script is read at each call and before locking, so a changed file takes effect at once and
  // slow reading blocks no other call.
  const std::u16string text = ReadSimulatedDevice().config;
  std::lock_guard lock(mutex_);
  if (!open_) {
    *result = Fail(kPelkNotOpen);
    return S_OK;
  }
  *config = Alloc(text);
  *result = 0;
  return S_OK;
}

// Serves both parameter queries, which differ in the table searched and the name journaled. It
// also checks their pointers, so the two callers pass theirs on untested.
HRESULT PelkDeviceConfigObject::Lookup(bool device, BSTR name, BSTR* para, LONG* result) {
  if (!para || !result) return E_POINTER;
  *para = nullptr;
  JournalCall(std::u16string(device ? u"Config.GetDevicePara " : u"Config.GetConnPara ") + Text(name));
  const SimulatedDeviceScript script = ReadSimulatedDevice();
  std::lock_guard lock(mutex_);
  if (!open_) {
    *result = Fail(kPelkNotOpen);
    return S_OK;
  }
  // Names must match exactly, and the first of several equal names wins. A name that is not found
  // ends in kPelkUnknownDevice with para left null.
  for (const auto& [key, value] : device ? script.device_paras : script.conn_paras) {
    if (key == Text(name)) {
      *para = Alloc(value);
      *result = 0;
      return S_OK;
    }
  }
  *result = Fail(kPelkUnknownDevice);
  return S_OK;
}

HRESULT PelkDeviceConfigObject::GetDevicePara(BSTR device, BSTR* para, LONG* result) {
  return Lookup(true, device, para, result);
}

HRESULT PelkDeviceConfigObject::GetConnPara(BSTR section, BSTR* para, LONG* result) {
  return Lookup(false, section, para, result);
}

// Returns the last failure even if later calls succeeded, because success does not reset the
// number.
HRESULT PelkDeviceConfigObject::Error(LONG* error, LONG* system_error, BSTR* text) {
  if (!error || !system_error || !text) return E_POINTER;
  std::lock_guard lock(mutex_);
  *error = last_error_;
  *system_error = 0;
  *text = platform::SysAllocString(PelkErrorText(last_error_));
  return S_OK;
}

}  // namespace outside_server
