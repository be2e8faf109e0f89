// The compact-printer server's object class (see slimhost_communication.h).
#include "server/slimhost_communication.h"

#include <climits>
#include <vector>

#include "common/slim_errors.h"
#include "device/lumo58_device.h"
#include "device/lumo58_device_mgr.h"
#include "platform/text.h"
#include "servicehost/device_handles.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"

namespace {

// A name as the server keeps it: the text up to its first NUL in the ANSI code
// page, at most 99 characters.
std::string NameOf(BSTR text) {
  std::u16string_view wide(reinterpret_cast<const char16_t*>(text), platform::SysStringLen(text));
  wide = wide.substr(0, wide.find(u'\0'));
  std::string name = platform::utf16_to_cp1252(wide);
  if (name.size() > CSlimhostCommunication::kNameChars) name.resize(CSlimhostCommunication::kNameChars);
  return name;
}

// The 4-byte answer of GetDeviceInformation: a 32-bit value, little-endian.
BSTR InfoString(std::uint32_t value) {
  // 1000 is 0x3E8 and becomes E8 03 00 00. Such zero bytes are why the string is allocated by byte
  // length.
  const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                         static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  return platform::SysAllocStringByteLen(bytes, 4);
}

// Frees a telegram on every way out, so that the early returns below need no clean-up of their
// own.
struct TelDeleter {
  void operator()(CTavoTel* tel) const { FreeTel(tel); }
};
using TelPtr = std::unique_ptr<CTavoTel, TelDeleter>;

}  // namespace

// Waits for running calls through the exclusive lock. The handles are copied first because
// CloseHandle() takes lock_ itself and erases from devices_, which must not happen while that map
// is being walked.
CSlimhostCommunication::~CSlimhostCommunication() {
  std::unique_lock use(use_);
  std::vector<LONG> handles;
  {
    std::lock_guard guard(lock_);
    for (const auto& [handle, device] : devices_) handles.push_back(handle);
  }
  for (LONG handle : handles) CloseHandle(handle);
}

HRESULT CSlimhostCommunication::QueryOther(REFIID riid, void** object) {
  if (riid == IID_IDispatch) {
    *object = static_cast<IDispatch*>(static_cast<ISlimhostCommunication*>(this));
    return S_OK;
  }
  return E_NOINTERFACE;
}

// The pointer is used after lock_ is released. It stays valid because callers hold use_ shared,
// while Close() needs it exclusively before a device can go.
CLumo58Device* CSlimhostCommunication::FindDevice(LONG handle) const {
  std::lock_guard guard(lock_);
  auto it = devices_.find(handle);
  return it == devices_.end() ? nullptr : it->second;
}

// Tests the pair, so a receive handle obtained on one device is refused with another.
bool CSlimhostCommunication::HoldsReceiveHandle(LONG device, LONG receive) const {
  std::lock_guard guard(lock_);
  return receiveHandles_.count({device, receive}) != 0;
}

void CSlimhostCommunication::ForgetReceiveHandle(LONG device, LONG receive) {
  std::lock_guard guard(lock_);
  receiveHandles_.erase({device, receive});
}

size_t CSlimhostCommunication::GetDeviceHandleCount() const {
  std::lock_guard guard(lock_);
  return devices_.size();
}

size_t CSlimhostCommunication::GetReceiveHandleCount() const {
  std::lock_guard guard(lock_);
  return receiveHandles_.size();
}

// The outcome goes into *lState; the HRESULT reports only null out pointers. *plDeviceHdl is
// written on success alone.
HRESULT CSlimhostCommunication::Open(BSTR szDeviceName, BSTR szClientName, LONG* plDeviceHdl, LONG* lState) {
  if (!plDeviceHdl || !lState) return E_POINTER;
  std::shared_lock use(use_);
  {
    std::lock_guard guard(lock_);
    // The first Open() fixes the client name for the life of this object; later names are ignored,
    // and a null one counts as empty.
    if (!clientName_) clientName_ = TavoNameMgrCreate()->AddName(szClientName ? NameOf(szClientName) : "");
  }
  const std::string name = szDeviceName ? NameOf(szDeviceName) : std::string();
  CLumo58Device* device = nullptr;
  WORD rc = Lumo58DeviceMgr().OpenDevice(szDeviceName ? name.c_str() : nullptr, &device);
  if (rc == SLIM_OK) {
    const LONG handle = DeviceHandles().Issue();
    if (handle < 0) {
      // Every handle is open: the client could not name the device.
      Lumo58DeviceMgr().CloseDevice(device);
      rc = SLIM_ERR_NO_DEVICE;
    } else {
      std::lock_guard guard(lock_);
      devices_[handle] = device;
      *plDeviceHdl = handle;
    }
  }
  *lState = rc;
  return S_OK;
}

// The caller must hold use_ exclusively. Receive handles are dropped first and aborted outside
// lock_, then the device is closed. If that fails, the device handle stays valid and can be closed
// again, though its receive handles are gone.
WORD CSlimhostCommunication::CloseHandle(LONG handle) {
  CLumo58Device* device = nullptr;
  std::vector<LONG> receives;
  {
    std::lock_guard guard(lock_);
    auto it = devices_.find(handle);
    if (it == devices_.end()) return SLIM_ERR_HANDLE;
    device = it->second;
    // The set is ordered by device, then receive handle, and LONG_MIN starts before the first
    // entry of this device. With {3,7}, {3,9}, {4,1} and handle 3 the loop takes 7 and 9 and stops
    // at {4,1}.
    for (auto r = receiveHandles_.lower_bound({handle, LONG_MIN}); r != receiveHandles_.end() && r->first == handle;) {
      receives.push_back(r->second);
      r = receiveHandles_.erase(r);
    }
  }
  for (LONG receive : receives) device->Abort(static_cast<DWORD>(receive));
  const WORD rc = Lumo58DeviceMgr().CloseDevice(device);
  if (rc == SLIM_OK) {
    std::lock_guard guard(lock_);
    devices_.erase(handle);
    DeviceHandles().Release(handle);
  }
  return rc;
}

HRESULT CSlimhostCommunication::Close(LONG lDeviceHdl, LONG* lState) {
  if (!lState) return E_POINTER;
  // Exclusive, so it waits until calls in progress are done, a ReceiveResponse() still waiting for
  // its reply included.
  std::unique_lock use(use_);
  *lState = CloseHandle(lDeviceHdl);
  return S_OK;
}

HRESULT CSlimhostCommunication::SendRequest(LONG lDeviceHdl, LONG* plReceiveHdl, BSTR szTel, LONG lTimeout,
                                            LONG* plErrno) {
  if (!plReceiveHdl || !plErrno) return E_POINTER;
  std::shared_lock use(use_);
  CLumo58Device* device = FindDevice(lDeviceHdl);
  if (!device) {
    *plErrno = SLIM_ERR_HANDLE;
    return S_OK;
  }
  CTavoTel* converted = nullptr;
  // Refuses (156) a string whose count runs past the bytes it carries.
  WORD rc = BstrToTavoTel(szTel, &converted);
  // Takes ownership before rc is looked at, so whatever the conversion produced is freed at
  // return.
  TelPtr tel(converted);
  if (rc != SLIM_OK || !tel) {
    *plErrno = rc != SLIM_OK ? rc : SLIM_ERR_INVALID_DATA;
    return S_OK;
  }
  {
    // Open() may be setting clientName_ on another thread, since both calls hold use_ only shared.
    std::lock_guard guard(lock_);
    tel->clientName = clientName_;
  }
  DWORD receive = 0;
  rc = device->SendRequest(&receive, tel.get(), lTimeout);
  if (rc == SLIM_OK) {
    *plReceiveHdl = static_cast<LONG>(receive);
    std::lock_guard guard(lock_);
    // Only handles recorded here are accepted by ReceiveResponse() and Abort(), and aborted when
    // the device closes.
    receiveHandles_.insert({lDeviceHdl, static_cast<LONG>(receive)});
  }
  *plErrno = rc;
  return S_OK;
}

// Uses up the receive handle whatever the device answers: a second call with it gives
// SLIM_ERR_HANDLE, so a request that failed here cannot be asked for again.
HRESULT CSlimhostCommunication::ReceiveResponse(LONG lDeviceHdl, LONG lReceiveHdl, BSTR* szTel, LONG* plMore,
                                                LONG lTimeout, LONG* plErrno) {
  if (!szTel || !plMore || !plErrno) return E_POINTER;
  std::shared_lock use(use_);
  CLumo58Device* device = FindDevice(lDeviceHdl);
  if (!device || !HoldsReceiveHandle(lDeviceHdl, lReceiveHdl)) {
    *plErrno = SLIM_ERR_HANDLE;
    return S_OK;
  }
  CTavoTel* received = nullptr;
  bool more = false;
  WORD rc = device->ReceiveResponse(static_cast<DWORD>(lReceiveHdl), &received, &more, lTimeout);
  TelPtr reply(received);
  *plMore = 0;  // the engine files one reply per request
  // Success without a telegram is turned into SLIM_ERR_HANDLE, leaving *szTel unset.
  if (rc == SLIM_OK) rc = reply ? TavoTelToBstr(reply.get(), szTel) : SLIM_ERR_HANDLE;
  // The reply is handed over or gone: the handle names nothing any more.
  ForgetReceiveHandle(lDeviceHdl, lReceiveHdl);
  *plErrno = rc;
  return S_OK;
}

HRESULT CSlimhostCommunication::Abort(LONG lDeviceHdl, LONG lReceiveHdl, LONG* plErrno) {
  if (!plErrno) return E_POINTER;
  std::shared_lock use(use_);
  CLumo58Device* device = FindDevice(lDeviceHdl);
  if (!device || !HoldsReceiveHandle(lDeviceHdl, lReceiveHdl)) {
    *plErrno = SLIM_ERR_HANDLE;
    return S_OK;
  }
  *plErrno = device->Abort(static_cast<DWORD>(lReceiveHdl));
  // Forgotten even when the device's Abort() reports an error.
  ForgetReceiveHandle(lDeviceHdl, lReceiveHdl);
  return S_OK;
}

HRESULT CSlimhostCommunication::CreateReceiveQueue(LONG, BSTR, const USHORT*, SHORT, LONG*, LONG*) { return S_OK; }
HRESULT CSlimhostCommunication::DeleteReceiveQueue(LONG, LONG, LONG*) { return S_OK; }
HRESULT CSlimhostCommunication::ReceiveSpontaneous(LONG, LONG, BSTR*, LONG, LONG*) { return S_OK; }
HRESULT CSlimhostCommunication::SendAck(LONG, BSTR, LONG*) { return S_OK; }

HRESULT CSlimhostCommunication::GetDeviceInformation(LONG lDeviceHdl, LONG lInfoLevel, BSTR* szInfo,
                                                     LONG* plErrno) {
  if (!szInfo || !plErrno) return E_POINTER;
  std::shared_lock use(use_);
  CLumo58Device* device = FindDevice(lDeviceHdl);
  if (!device) {
    *plErrno = SLIM_ERR_HANDLE;
    return S_OK;
  }
  // The handle is checked first, so a bad handle with a bad level answers SLIM_ERR_HANDLE. Level 1
  // is the one that answers, with the device's GetMaxTelegram() value.
  if (lInfoLevel != 1) {
    *plErrno = SLIM_ERR_UNKNOWN_CODE;
    return S_OK;
  }
  *szInfo = InfoString(device->GetMaxTelegram());
  *plErrno = *szInfo ? SLIM_OK : SLIM_ERR_NO_MEMORY;
  return S_OK;
}
