// The communication server's object class (see tavo_driver_communication.h).
#include "server/tavo_driver_communication.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/clock.h"
#include "platform/com_call.h"
#include "platform/debug_output.h"
#include "platform/text.h"
#include "channel/tavo_client_receive_proxy.h"
#include "device/tavo_device.h"
#include "servicehost/device_handles.h"
#include "device/tavo_device_mgr.h"
#include "tavo_error_log.h"
#include "links/tavo_link_factory.h"
#include "device/tavo_log_device.h"
#include "linkhost/tavo_driver_results.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_parser.h"

namespace {

// A name as the server keeps it: the text up to its first NUL in the ANSI code
// page, at most 99 characters. A null string is the empty name.
std::string NameOf(BSTR text) {
  if (!text) return {};
  std::u16string_view wide(reinterpret_cast<const char16_t*>(text), platform::SysStringLen(text));
  wide = wide.substr(0, wide.find(u'\0'));
  std::string name = platform::utf16_to_cp1252(wide);
  if (name.size() > CTavoDriverCommunication::kNameChars) name.resize(CTavoDriverCommunication::kNameChars);
  return name;
}


// The 4-byte answer of GetDeviceInformation: a 32-bit value, little-endian.
BSTR InfoString(std::uint32_t value) {
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  return platform::SysAllocStringByteLen(bytes, 4);
}

}  // namespace

CTavoDriverCommunication::CTavoDriverCommunication()
    : events_(new platform::ConnectionPoint(_ITavoDriverCommunicationEvents::iid)) {}

CTavoDriverCommunication::~CTavoDriverCommunication() {
  for (;;) {
    LONG handle = 0;
    std::shared_ptr<DeviceEntry> entry;
    {
      std::lock_guard guard(devicesLock_);
      if (devices_.empty()) break;
      handle = devices_.begin()->first;
      entry = devices_.begin()->second;
      devices_.erase(devices_.begin());
    }
    CloseHandle(handle, std::move(entry));
  }
  receiveHandles_.RemoveAll();
  queueHandles_.RemoveAll();
}

HRESULT CTavoDriverCommunication::QueryOther(REFIID riid, void** object) {
  if (riid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(static_cast<ITavoDriverCommunication*>(this));
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT CTavoDriverCommunication::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (riid != _ITavoDriverCommunicationEvents::iid) return CONNECT_E_NOCONNECTION;
  events_->AddRef();
  *point = events_.get();
  return S_OK;
}

CTavoDriverCommunication::Held CTavoDriverCommunication::Find(LONG handle) const {
  std::shared_ptr<DeviceEntry> entry;
  {
    std::lock_guard guard(devicesLock_);
    auto it = devices_.find(handle);
    if (it == devices_.end()) return {};
    entry = it->second;
  }
  std::shared_lock lock(entry->use);
  if (entry->closed) return {};  // closed while this call waited for it
  return Held{std::move(entry), std::move(lock)};
}

void CTavoDriverCommunication::DebugLine(const char* what, LONG handle, const DeviceEntry& entry) const {
  if (handle == 0) return;
  platform::debug_output(std::string(what) + entry.device->GetName() + "\n");
}

void CTavoDriverCommunication::ForgetReceiveHandle(LONG receiveHandle, const CTavoClientReceiveProxy* proxy) {
  receiveHandles_.Lock();
  void* owner = nullptr;
  if (receiveHandles_.Lookup(static_cast<DWORD>(receiveHandle), owner) && owner == proxy) {
    receiveHandles_.RemoveKey(static_cast<DWORD>(receiveHandle));
  }
  receiveHandles_.Unlock();
}

size_t CTavoDriverCommunication::GetDeviceHandleCount() const {
  std::lock_guard guard(devicesLock_);
  return devices_.size();
}

bool CTavoDriverCommunication::IsReceiveHandleRegistered(LONG lReceiveHdl) const {
  return receiveHandles_.IsValidHandle(static_cast<DWORD>(lReceiveHdl), nullptr);
}

HRESULT CTavoDriverCommunication::Open(BSTR szDeviceName, BSTR szClientName, LONG* plDeviceHdl, LONG* lState) {
  TavoLogAt("CTavoDriverCommunication::Open", TAVO_LOG_DEBUG);
  if (!plDeviceHdl || !lState) return E_POINTER;
  const std::string deviceName = NameOf(szDeviceName);
  const char* clientName = nullptr;
  {
    std::lock_guard guard(clientNameLock_);
    if (!clientName_) clientName_ = TavoNameMgrCreate()->AddName(NameOf(szClientName));
    clientName = clientName_;
  }
  CTavoDevice* device = nullptr;
  WORD rc = TavoDeviceMgr().OpenDevice(deviceName.c_str(), &device, kOpenTimeoutMs);
  if (rc != 0 || !device) {
    *lState = rc != 0 ? rc : TAVO_RC_INVALID_DEVICE;
    return S_OK;
  }
  auto entry = std::make_shared<DeviceEntry>();
  entry->device = device;
  entry->proxy = std::make_unique<CTavoClientReceiveProxy>(clientName, device);
  const LONG handle = entry->proxy->AllSlotsRunning() ? DeviceHandles().Issue() : -1;
  if (handle < 0) {
    // A receive slot that did not start would never deliver; with no handle free
    // the client could not name the device. Either way the open is undone.
    rc = entry->proxy->AllSlotsRunning() ? TAVO_RC_INVALID_DEVICE : TAVO_RC_THREAD_START;
    TavoLogAt(platform::format("CTavoDriverCommunication::Open(): device %s not opened (%u)", deviceName.c_str(),
                                   rc), TAVO_LOG_ERROR, false, nullptr);
    entry->proxy.reset();
    TavoDeviceMgr().CloseDevice(device);
    *lState = rc;
    return S_OK;
  }
  {
    std::lock_guard guard(devicesLock_);
    devices_[handle] = std::move(entry);
  }
  *plDeviceHdl = handle;
  *lState = 0;
  return S_OK;
}

WORD CTavoDriverCommunication::CloseHandle(LONG handle, std::shared_ptr<DeviceEntry> entry) {
  // Wait for the calls still working on the handle; later ones find it closed.
  std::unique_lock lock(entry->use);
  entry->closed = true;
  CTavoClientReceiveProxy* proxy = entry->proxy.get();
  std::vector<DWORD> owned;
  receiveHandles_.Lock();
  if (receiveHandles_.GetStartPosition()) {
    bool more = true;
    while (more) {
      DWORD key = 0;
      void* owner = nullptr;
      more = false;
      receiveHandles_.GetNextAssoc(more, key, owner);
      if (owner == proxy) owned.push_back(key);
    }
  }
  for (DWORD key : owned) receiveHandles_.RemoveKey(key);
  receiveHandles_.Unlock();
  for (DWORD key : owned) proxy->Abort(static_cast<LONG>(key));
  // The client view stops before its device: its slots read the device's channels.
  entry->proxy.reset();
  const WORD rc = TavoDeviceMgr().CloseDevice(entry->device);
  entry->device = nullptr;
  DeviceHandles().Release(handle);
  return rc;
}

HRESULT CTavoDriverCommunication::Close(LONG lDeviceHdl, LONG* lState) {
  TavoLogAt("CTavoDriverCommunication::Close", TAVO_LOG_DEBUG);
  if (!lState) return E_POINTER;
  std::shared_ptr<DeviceEntry> entry;
  {
    std::lock_guard guard(devicesLock_);
    auto it = devices_.find(lDeviceHdl);
    if (it != devices_.end()) {
      entry = std::move(it->second);
      devices_.erase(it);
    }
  }
  if (!entry) {
    *lState = TAVO_RC_BAD_HANDLE;
    return S_OK;
  }
  if (lDeviceHdl != 0 && entry->device) {
    platform::debug_output(std::string("CTavoDriverCommunication::Close() for device ") + entry->device->GetName() +
                           "\n");
  }
  *lState = CloseHandle(lDeviceHdl, std::move(entry));
  platform::sleep_ms(kCloseSleepMs);
  return S_OK;
}

HRESULT CTavoDriverCommunication::SendRequest(LONG lDeviceHdl, LONG* plReceiveHdl, BSTR szTel, LONG lTimeout,
                                              LONG* plErrno) {
  TavoLogAt("CTavoDriverCommunication::SendRequest", TAVO_LOG_DEBUG);
  if (!plReceiveHdl || !plErrno) return E_POINTER;
  Held held = Find(lDeviceHdl);
  if (!held) {
    *plErrno = TAVO_RC_BAD_HANDLE;
    return S_OK;
  }
  DebugLine("CTavoDriverCommunication::SendRequest for device ", lDeviceHdl, *held.entry);
  CTavoTel* tel = nullptr;
  WORD rc = BstrToTavoTel(szTel, &tel);
  if (rc != 0 || !tel) {
    *plErrno = rc != 0 ? rc : TAVO_RC_BAD_TEL_STRING;
    return S_OK;
  }
  // A request whose operands run past its own length would only make the device
  // fail to answer: it is refused here, before it holds a channel.
  if (!TavoTelOperandsFit(tel)) {
    FreeTel(tel);
    *plErrno = TAVO_RC_BAD_TEL_STRING;
    return S_OK;
  }
  tel->clientName = clientName_;
  CTavoClientReceiveProxy* proxy = held.entry->proxy.get();
  LONG receiveHandle = 0;
  rc = proxy->SendRequest(&receiveHandle, tel, static_cast<DWORD>(lTimeout));
  *plReceiveHdl = receiveHandle;
  *plErrno = rc;
  if (rc == 0) {
    // One map entry per channel number: a request of another device of this
    // object on the same channel takes the handle over.
    receiveHandles_.Lock();
    receiveHandles_.RemoveKey(static_cast<DWORD>(receiveHandle));
    receiveHandles_.SetAt(static_cast<DWORD>(receiveHandle), proxy);
    receiveHandles_.Unlock();
  }
  return S_OK;
}

HRESULT CTavoDriverCommunication::ReceiveResponse(LONG lDeviceHdl, LONG lReceiveHdl, BSTR* szTel, LONG* plMore,
                                                  LONG lTimeout, LONG* plErrno) {
  TavoLogAt("CTavoDriverCommunication::ReceiveResponse", TAVO_LOG_DEBUG);
  if (!szTel || !plMore || !plErrno) return E_POINTER;
  Held held = Find(lDeviceHdl);
  CTavoClientReceiveProxy* proxy = held ? held.entry->proxy.get() : nullptr;
  if (!proxy || !receiveHandles_.IsValidHandle(static_cast<DWORD>(lReceiveHdl), proxy)) {
    *plErrno = TAVO_RC_BAD_HANDLE;
    return S_OK;
  }
  DebugLine("CTavoDriverCommunication::ReceiveResponse() for device ", lDeviceHdl, *held.entry);
  CTavoTel* tel = nullptr;
  BOOL more = FALSE;
  // A client whose connection ends while it waits (it died) ends the wait at once,
  // so its objects, handles and channels are freed without waiting for a response.
  const WORD rc = proxy->ReceiveResponse(lReceiveHdl, &tel, &more, static_cast<DWORD>(lTimeout),
                                         platform::com::call_cancellation());
  if (rc != 0 || !tel) {
    *plMore = 0;
    *plErrno = rc != 0 ? rc : TAVO_RC_TIMEOUT;
    return S_OK;
  }
  *plMore = more ? 1 : 0;
  *plErrno = TavoTelToBstr(tel, szTel);
  FreeTel(tel);
  if (!more) {
    // The request is complete; its channel was released with the final response.
    ForgetReceiveHandle(lReceiveHdl, proxy);
  }
  return S_OK;
}

HRESULT CTavoDriverCommunication::Abort(LONG lDeviceHdl, LONG lReceiveHdl, LONG* plErrno) {
  TavoLogAt("CTavoDriverCommunication::Abort", TAVO_LOG_DEBUG);
  if (!plErrno) return E_POINTER;
  Held held = Find(lDeviceHdl);
  CTavoClientReceiveProxy* proxy = held ? held.entry->proxy.get() : nullptr;
  if (!proxy || !receiveHandles_.IsValidHandle(static_cast<DWORD>(lReceiveHdl), proxy)) {
    *plErrno = TAVO_RC_BAD_HANDLE;
    return S_OK;
  }
  DebugLine("CTavoDriverCommunication::Abort() for device ", lDeviceHdl, *held.entry);
  const WORD rc = proxy->Abort(lReceiveHdl);
  *plErrno = rc;
  if (rc == 0) {
    ForgetReceiveHandle(lReceiveHdl, proxy);
  }
  return S_OK;
}

HRESULT CTavoDriverCommunication::CreateReceiveQueue(LONG, BSTR, LONG, BSTR, LONG*, LONG*) {
  return TAVO_RC_BAD_HANDLE;
}
HRESULT CTavoDriverCommunication::DeleteReceiveQueue(LONG, LONG, LONG*) { return TAVO_RC_BAD_HANDLE; }
HRESULT CTavoDriverCommunication::ReceiveSpontaneous(LONG, LONG, BSTR*, LONG, LONG*) { return TAVO_RC_BAD_HANDLE; }
HRESULT CTavoDriverCommunication::SendAck(LONG, BSTR, LONG*) { return TAVO_RC_BAD_HANDLE; }

HRESULT CTavoDriverCommunication::GetDeviceInformation(LONG lDeviceHdl, LONG lInfoLevel, BSTR* szInfo,
                                                       LONG* plErrno) {
  TavoLogAt("CTavoDriverCommunication::GetDeviceInformation", TAVO_LOG_DEBUG);
  if (!szInfo || !plErrno) return E_POINTER;
  // One look-up answers both "not open" cases (158).
  Held held = Find(lDeviceHdl);
  if (!held) {
    *plErrno = TAVO_RC_BAD_INFO;
    return S_OK;
  }
  DebugLine("CTavoDriverCommunication::GetDeviceInformation() for device ", lDeviceHdl, *held.entry);
  const CTavoDevice* device = held.entry->device;
  std::uint32_t value = 0;
  if (lInfoLevel < 0) {
    platform::debug_output("CTavoDriverCommunication::GetDeviceInformation() to get global information\n");
    if (lInfoLevel != -1) {
      *plErrno = TAVO_RC_BAD_INFO;
      return S_OK;
    }
    value = static_cast<std::uint32_t>(TavoDeviceMgr().GetModemCount());
  } else if (lInfoLevel == 1) {
    value = device->GetMaxTelSize() / 2;
  } else if (lInfoLevel == 2) {
    value = static_cast<std::uint32_t>(device->GetConfigDevice().GetTyp());
  } else if (lInfoLevel == 3) {
    value = static_cast<std::uint32_t>(device->GetConfigDevice().GetTavotyp());
  } else {
    *plErrno = TAVO_RC_BAD_INFO;
    return S_OK;
  }
  *szInfo = InfoString(value);
  *plErrno = *szInfo ? TAVO_RC_OK : TAVO_RC_NO_TEL_MEMORY;
  return S_OK;
}
