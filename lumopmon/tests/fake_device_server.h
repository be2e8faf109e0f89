// A fake communication server for LumoDevice tests: a class registered under the
// server's class id (main or compact-printer server) in this process, reached by
// the monitor through CoCreateInstance as in the field. Every call is recorded;
// answers come from a table: a queue of replies (a receive result or a reply
// telegram's bytes), of Open answers and of creation refusals.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "linkhost/tavo_driver_communication.h"
#include "platform/com_object.h"
#include "platform/com_runtime.h"
#include "slimhost/slimhost_communication.h"

namespace lumopmon_test {

// One recorded call: the operation and, for SendRequest, the telegram string.
struct ServerCall {
  ServerCall(std::string o, LONG h = 0, LONG a = 0, std::string t = {})
      : op(std::move(o)), handle(h), arg(a), tel(std::move(t)) {}
  std::string op;
  LONG handle = 0;
  LONG arg = 0;  // receive handle, info level or time-out
  std::string tel;
};

// A receive answer: the server's result, or (result 0) a reply telegram's bytes
// from header byte 0.
struct ReplyAnswer {
  LONG result = 0;
  std::string bytes;
};

struct OpenAnswer {
  HRESULT hr = S_OK;
  LONG state = 0;
};

struct ServerTable {
  std::mutex lock;
  std::vector<ServerCall> calls;
  int creations = 0;
  int denials = 0;                     // creations answered E_ACCESSDENIED first
  std::deque<OpenAnswer> opens;        // then S_OK / state 0
  std::deque<ReplyAnswer> replies;     // then a positive acknowledgement
  LONG sendResult = 0;
  LONG infoValue = 1000;
  bool infoFails = false;
  HRESULT abortHr = S_OK;
  LONG abortStatus = 0;  // the Abort's own result
  // Answers a request (its telegram bytes) when no scripted reply is queued; none:
  // the positive acknowledgement.
  std::function<std::optional<ReplyAnswer>(const std::string& request)> responder;
  std::string lastRequest;
  // Called as a Close arrives, before it is answered: a test can hold it there.
  std::function<void()> closeGate;

  std::vector<ServerCall> callsOf(const std::string& op) {
    std::lock_guard<std::mutex> g(lock);
    std::vector<ServerCall> out;
    for (const ServerCall& c : calls)
      if (c.op == op) out.push_back(c);
    return out;
  }
  std::vector<std::string> ops() {
    std::lock_guard<std::mutex> g(lock);
    std::vector<std::string> out;
    for (const ServerCall& c : calls) out.push_back(c.op);
    return out;
  }
  void record(ServerCall c) {
    std::lock_guard<std::mutex> g(lock);
    calls.push_back(std::move(c));
  }
};

template <class I>
class FakeServerObject : public platform::ComObject<I> {
 public:
  explicit FakeServerObject(ServerTable* t) : t_(t) {}
  HRESULT Open(BSTR, BSTR, LONG* handle, LONG* state) override {
    t_->record({"Open"});
    OpenAnswer a;
    {
      std::lock_guard<std::mutex> g(t_->lock);
      if (!t_->opens.empty()) {
        a = t_->opens.front();
        t_->opens.pop_front();
      }
    }
    if (FAILED(a.hr)) return a.hr;
    *handle = 7;
    *state = a.state;
    return S_OK;
  }
  HRESULT Close(LONG handle, LONG* state) override {
    if (t_->closeGate) t_->closeGate();
    t_->record({"Close", handle});
    *state = 0;
    return S_OK;
  }
  HRESULT SendRequest(LONG handle, LONG* receive, BSTR tel, LONG timeout, LONG* err) override {
    std::string bytes(reinterpret_cast<const char*>(tel), platform::SysStringByteLen(tel));
    {
      std::lock_guard<std::mutex> g(t_->lock);
      t_->lastRequest = bytes;
    }
    t_->record({"SendRequest", handle, timeout, std::move(bytes)});
    *receive = 3;
    *err = t_->sendResult;
    return S_OK;
  }
  HRESULT ReceiveResponse(LONG handle, LONG receive, BSTR* tel, LONG* more, LONG timeout, LONG* err) override {
    t_->record({"ReceiveResponse", handle, timeout});
    (void)receive;
    ReplyAnswer a{0, {}};
    bool scripted = false;
    {
      std::lock_guard<std::mutex> g(t_->lock);
      if (!t_->replies.empty()) {
        a = t_->replies.front();
        t_->replies.pop_front();
        scripted = true;
      } else if (t_->responder) {
        if (auto r = t_->responder(t_->lastRequest)) {
          a = *r;
          scripted = true;
        }
      }
    }
    if (!scripted) a.bytes = std::string("\x00\x00\x00\x00\x41\x00\x00\x00", 8);
    *err = a.result;
    if (a.result == 0) {
      std::string s = "C" + std::to_string(a.bytes.size()) + "A1" + std::string(1, '\0') + a.bytes;
      *tel = platform::SysAllocStringByteLen(s.data(), static_cast<UINT>(s.size()));
    }
    *more = 0;
    return S_OK;
  }
  HRESULT Abort(LONG handle, LONG receive, LONG* err) override {
    t_->record({"Abort", handle, receive});
    *err = t_->abortStatus;
    return t_->abortHr;
  }
  HRESULT DeleteReceiveQueue(LONG, LONG, LONG*) override { return 155; }
  HRESULT ReceiveSpontaneous(LONG, LONG, BSTR*, LONG, LONG*) override { return 155; }
  HRESULT SendAck(LONG, BSTR, LONG*) override { return 155; }
  HRESULT GetDeviceInformation(LONG handle, LONG level, BSTR* info, LONG* err) override {
    t_->record({"GetDeviceInformation", handle, level});
    if (t_->infoFails) {
      *err = 158;
      return S_OK;
    }
    LONG v = t_->infoValue;
    *info = platform::SysAllocStringByteLen(reinterpret_cast<const char*>(&v), 4);
    *err = 0;
    return S_OK;
  }

 protected:
  ServerTable* t_;
};

class FakeMainServer : public FakeServerObject<ITavoDriverCommunication> {
 public:
  using FakeServerObject::FakeServerObject;
  HRESULT CreateReceiveQueue(LONG, BSTR, LONG, BSTR, LONG*, LONG*) override { return 155; }
};

class FakeCompactServer : public FakeServerObject<ISlimhostCommunication> {
 public:
  using FakeServerObject::FakeServerObject;
  HRESULT CreateReceiveQueue(LONG, BSTR, const USHORT*, SHORT, LONG*, LONG*) override { return 155; }
};

// The class factory: refuses `denials` creations with E_ACCESSDENIED, then makes
// objects of T.
template <class T>
class FakeServerFactory : public platform::ComObject<IClassFactory> {
 public:
  explicit FakeServerFactory(ServerTable* t) : t_(t) {}
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override {
    {
      std::lock_guard<std::mutex> g(t_->lock);
      ++t_->creations;
      if (t_->denials > 0) {
        --t_->denials;
        return E_ACCESSDENIED;
      }
    }
    auto* obj = new T(t_);
    obj->AddRef();
    HRESULT hr = obj->QueryInterface(riid, object);
    obj->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ServerTable* t_;
};

// Registers the fake class for the test's lifetime.
template <class T>
class FakeServerRegistration {
 public:
  FakeServerRegistration(REFCLSID clsid, ServerTable* t) {
    platform::ComPtr<IClassFactory> f(new FakeServerFactory<T>(t));
    platform::CoRegisterClassObject(clsid, f.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
  }
  ~FakeServerRegistration() { platform::CoRevokeClassObject(cookie_); }
  FakeServerRegistration(const FakeServerRegistration&) = delete;
  FakeServerRegistration& operator=(const FakeServerRegistration&) = delete;

 private:
  DWORD cookie_ = 0;
};

}  // namespace lumopmon_test
