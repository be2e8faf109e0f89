// The two kinds of client channel (see client_channel.h) and the daemon's object
// that serves the remote one.
#include "client_channel.h"

#include <mutex>

#include "platform/apartment.h"
#include "platform/bstr.h"
#include "platform/com_runtime.h"
#include "platform/errors.h"
#include "spooler.h"
#include "spooler_calls.h"
#include "platform/winspool_types.h"

namespace platform::spooler {

namespace {

// Used when the spooler runs in this same process: requests go straight to it, without COM. The
// pointer is borrowed, so the spooler has to outlive the channel.
class LocalChannel : public Channel {
 public:
  explicit LocalChannel(Spooler* spooler) : spooler_(spooler) {}
  ~LocalChannel() override { spooler_->close_session(session_); }
  DWORD call(std::string_view request, std::string* reply) override {
    // One handle may be used from several threads; the lock lets one request at a time work on the
    // session.
    std::lock_guard lock(mutex_);
    *reply = spooler_->handle(session_, request);
    // Delivery can't fail here. The outcome of the request is the number at the start of the
    // reply.
    return ERROR_SUCCESS;
  }

 private:
  Spooler* spooler_;
  std::mutex mutex_;
  Session session_;
};

// Joins the multithreaded apartment once per thread that makes a remote channel.
struct ThreadApartment {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ThreadApartment() {
    // S_FALSE, for a thread already joined, also counts as success and needs its own
    // CoUninitialize. A failed join must not be balanced.
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

class RemoteChannel : public Channel {
 public:
  explicit RemoteChannel(ComPtr<ISpoolerCalls> object) : object_(std::move(object)) {}
  DWORD call(std::string_view request, std::string* reply) override {
    Bstr in = Bstr::from_bytes(request);
    Bstr out;
    HRESULT hr = object_->Call(in.get(), out.put());
    // A refusal stays distinguishable; other COM failures are reported as an unreachable server.
    if (hr == E_ACCESSDENIED) return ERROR_ACCESS_DENIED;
    if (FAILED(hr)) return RPC_S_SERVER_UNAVAILABLE;
    reply->assign(out.bytes());
    return ERROR_SUCCESS;
  }

 private:
  ComPtr<ISpoolerCalls> object_;
};

}  // namespace

std::unique_ptr<Channel> connect_spooler(DWORD* error) {
  if (Spooler* local = Spooler::local()) return std::make_unique<LocalChannel>(local);
  // Must precede create_instance, which needs COM initialised on this thread. Later calls on the
  // thread reuse it.
  thread_local ThreadApartment apartment;
  ComPtr<ISpoolerCalls> object;
  HRESULT hr = create_instance<ISpoolerCalls>(CLSID_SpoolerCalls, CLSCTX_LOCAL_SERVER, &object);
  if (FAILED(hr) || !object) {
    *error = hr == E_ACCESSDENIED ? ERROR_ACCESS_DENIED : RPC_S_SERVER_UNAVAILABLE;
    return nullptr;
  }
  return std::make_unique<RemoteChannel>(std::move(object));
}

}  // namespace platform::spooler
