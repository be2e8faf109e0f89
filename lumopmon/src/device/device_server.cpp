/*
 * Turns a device category into a DeviceServer whose calls go straight to a COM object.
 * createDeviceServer picks the interface and class id, create makes the object in a server process
 * of its own, and ServerOf wraps it, so a caller holds one type whichever interface is behind it.
 * The wrapper owns its reference to the object: destroying the DeviceServer gives that reference
 * up.
 */
#include "device/device_server.h"

#include "linkhost/tavo_driver_communication.h"
#include "platform/com_runtime.h"
#include "slimhost/slimhost_communication.h"

namespace {

// The interface I behind DeviceServer; the operations' signatures agree.
template <class I>
class ServerOf final : public DeviceServer {
 public:
  explicit ServerOf(platform::ComPtr<I> p) : p_(std::move(p)) {}
  HRESULT Open(BSTR device, BSTR client, LONG* handle, LONG* state) override {
    return p_->Open(device, client, handle, state);
  }
  HRESULT Close(LONG handle, LONG* state) override { return p_->Close(handle, state); }
  HRESULT SendRequest(LONG handle, LONG* receive, BSTR tel, LONG timeout, LONG* err) override {
    return p_->SendRequest(handle, receive, tel, timeout, err);
  }
  HRESULT ReceiveResponse(LONG handle, LONG receive, BSTR* tel, LONG* more, LONG timeout, LONG* err) override {
    return p_->ReceiveResponse(handle, receive, tel, more, timeout, err);
  }
  HRESULT Abort(LONG handle, LONG receive, LONG* err) override { return p_->Abort(handle, receive, err); }
  HRESULT GetDeviceInformation(LONG handle, LONG level, BSTR* info, LONG* err) override {
    return p_->GetDeviceInformation(handle, level, info, err);
  }

 private:
  platform::ComPtr<I> p_;
};

// *server is written only on success, so after a failure it still holds what it held before. The
// HRESULT comes back unchanged, which lets a caller tell E_ACCESSDENIED, worth a retry, from other
// failures.
template <class I>
HRESULT create(REFCLSID clsid, std::unique_ptr<DeviceServer>* server) {
  platform::ComPtr<I> p;
  HRESULT hr = platform::create_instance<I>(clsid, CLSCTX_LOCAL_SERVER, &p);
  if (SUCCEEDED(hr)) *server = std::make_unique<ServerOf<I>>(std::move(p));
  return hr;
}

}  // namespace

HRESULT createDeviceServer(LONG category, std::unique_ptr<DeviceServer>* server) {
  if (category == 80160 || category == 1) return create<ITavoDriverCommunication>(CLSID_TavoDriverCommunication, server);
  if (category == 58) return create<ISlimhostCommunication>(CLSID_SlimhostCommunication, server);
  return E_NOINTERFACE;
}
