// The communication client and its event sink.
#include "pelkproxy/pelkcommunication.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>

#include "pelkproxy/pelk_server.h"
#include "platform/connection_point.h"

namespace nsKelvPelkProxy {

namespace {

// Joins two literals at compile time, so the name must itself be a u"" literal, not a variable.
#define PELK_FN(name) u"nsKelvPelkProxy::CPelkCommunication::" name

// A call that ended because the server process is gone.
bool ServerGone(HRESULT hr) { return hr == RPC_E_DISCONNECTED || hr == RPC_E_SERVER_DIED; }

// A BSTR made from an in text for the length of a call.
platform::Bstr In(const TCHAR* text) { return text ? platform::Bstr(text) : platform::Bstr(); }

}  // namespace

// The sink the server is handed. Its count is kept, so it outlives its owner for as
// long as the object layer holds it; once cut off it answers every event with
// success and passes nothing on.
class CPelkCommunication::EventSink : public platform::ComObject<IPelkCommunicationEvent> {
 public:
  // The owner is held as a plain pointer without a count, so the owner has to call Cut() before it
  // goes away.
  explicit EventSink(CPelkCommunication* owner) : m_pOwner(owner) {}

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 1;
    return S_OK;
  }
  HRESULT Invoke(LONG dispid, BSTR queue, LONG* ret) override {
    CPelkCommunication* owner;
    {
      std::lock_guard lock(m_Mutex);
      owner = m_pOwner;
      if (!owner) return S_OK;
      // The event is counted under the same lock that read the owner, so Cut() either clears the
      // pointer first or sees this event in m_Calls.
      ++m_Calls;
    }
    const EventSink* outer = t_pInvoking;
    t_pInvoking = this;
    // Runs without m_Mutex, so a handler can itself reach Cut() without blocking on a lock its own
    // thread holds.
    const HRESULT hr = owner->Invoke(dispid, queue, ret);
    // Puts back the previous sink, not null, because events can nest: if a handler of one sink
    // leads to an event of a second on the same thread, the first is the current one again
    // afterwards.
    t_pInvoking = outer;
    std::lock_guard lock(m_Mutex);
    if (--m_Calls == 0) m_Idle.notify_all();
    return hr;
  }

  // No event reaches the owner any more; returns once the events under way have
  // ended (all but one that runs on the calling thread, which would wait for itself).
  void Cut() {
    std::unique_lock lock(m_Mutex);
    // Cleared under m_Mutex, so an event that arrives later finds no owner and is answered with
    // S_OK.
    m_pOwner = nullptr;
    const int own = t_pInvoking == this ? 1 : 0;
    m_Idle.wait(lock, [&] { return m_Calls <= own; });
  }

 protected:
  HRESULT QueryOther(REFIID riid, void** object) override {
    if (riid != IID_IDispatch) return E_NOINTERFACE;
    *object = static_cast<IDispatch*>(this);
    return S_OK;
  }

 private:
  // The sink whose event is running on the current thread, or null. All sinks share this one
  // variable per thread, which is why Cut() compares it with itself instead of testing for null.
  static thread_local const EventSink* t_pInvoking;
  std::mutex m_Mutex;
  std::condition_variable m_Idle;
  CPelkCommunication* m_pOwner;
  // Events now inside the owner, on all threads together; read and changed only under m_Mutex.
  int m_Calls = 0;
};

thread_local const CPelkCommunication::EventSink* CPelkCommunication::EventSink::t_pInvoking = nullptr;

CPelkCommunication::CPelkCommunication() : m_pSink(new EventSink(this)) {
  // This is the client's own reference, given back by the Release() in the destructor. The sink is
  // not connected to the server until an Open() succeeds.
  m_pSink->AddRef();
  InitVars();
}

void CPelkCommunication::InitVars() {
  m_pLock = std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"PelkCommunication");
  m_pSpontaneousLock = std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"PelkCommunicationSpontaneous");
  m_pLogger = nsKelvUtilities::CDebugLogger::GetInstance();
  m_IsOpen = false;
  m_pServer = {};
  // Comes last because it logs through m_pLogger, which has to be set by then.
  CreateServer();
}

// Reports its outcome only through m_pServer, which is null after any failure; exceptions end
// here, so constructing a client without a reachable server still works. Open() calls it again
// under m_pLock, and those log lines carry the name InitVars too.
void CPelkCommunication::CreateServer() {
  try {
    const HRESULT hr = PelkCreate(CLSID_PelkCommunication, &m_pServer);
    if (FAILED(hr)) {
      m_pServer = {};
      if (hr != E_NOINTERFACE) {
        m_pLogger->Print(50, PELK_FN(u"InitVars"), u"COM-Error: Error >%ld<, Text >%s<", hr, ComErrorText(hr).c_str());
      }
    }
    // Written after a failure as well, then with the null pointer.
    m_pLogger->Print(10, PELK_FN(u"InitVars"), u"PELK communication pointer >0x%.08X<", Address(m_pServer.get()));
  } catch (...) {
    m_pServer = {};
    m_pLogger->Print(50, PELK_FN(u"InitVars"), u"Exception");
  }
}

CPelkCommunication::~CPelkCommunication() {
  // Has to run while m_pServer is still set, since both disconnecting the sink and closing the
  // device go through it. Only then is the object dropped, the sink cut off from this client, and
  // the client's reference to the sink released.
  Close();
  m_pServer = {};
  StopEvents();
  m_pSink->Release();
}

// The cut is final: nothing sets the sink's owner again, so a client that is reopened after this
// receives no events.
void CPelkCommunication::StopEvents() { m_pSink->Cut(); }

HRESULT CPelkCommunication::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_IPelkCommunicationEvent) {
    *object = static_cast<IPelkCommunicationEvent*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT CPelkCommunication::GetTypeInfoCount(UINT* count) {
  if (count) *count = 1;
  return S_OK;
}

// Reached through the sink. Only the data arrival event is handled; other ids are answered with
// S_OK and leave ret alone. The handler's own value travels in ret, never in the HRESULT.
HRESULT CPelkCommunication::Invoke(LONG dispid, BSTR queue, LONG* ret) {
  if (dispid != DISPID_OnPelkDataArrival) return S_OK;
  const LONG value = OnPelkDataArrival(queue);
  if (ret) *ret = value;
  return S_OK;
}

// Runs work under m_pLock and turns each way it can end into one number: its own result, the
// HRESULT of a ComFailure, or PELK_EXCEPTION. Callers therefore see server results and COM
// statuses in the same return value. Both handlers carry on to Leave(), so a failed call does not
// keep the lock.
template <typename Work>
std::int32_t CPelkCommunication::Guarded(const TCHAR* function, Work&& work) {
  std::int32_t result;
  m_pLock->Enter(function);
  try {
    // The public methods test m_IsOpen before taking the lock, so another thread's call may have
    // dropped the object in between. E_POINTER does not count as a lost server, so the state below
    // stays as it is.
    if (!m_pServer) throw ComFailure{E_POINTER};
    result = work();
  } catch (const ComFailure& failure) {
    m_pLogger->Print(50, function, u"COM-Error: Error >%ld<, Text >%s<", failure.hr, ComErrorText(failure.hr).c_str());
    result = failure.hr;
    if (ServerGone(failure.hr)) {
      // The object died with its server: nothing more can be asked of it.
      m_pServer = {};
      // The connection ended with the object. Left in place, the old cookie would make Advise()
      // throw at the next Open().
      m_Cookie = kNotAdvised;
      m_IsOpen = false;
    }
  } catch (...) {
    m_pLogger->Print(50, function, u"Exception");
    result = PELK_EXCEPTION;
  }
  m_pLock->Leave(function);
  return result;
}

void CPelkCommunication::Advise() {
  // Inside Guarded() this ends as PELK_EXCEPTION. Unadvise() and the loss of the server both reset
  // the cookie, so it is met only if a second connection is tried on top of a live one.
  if (m_Cookie != kNotAdvised) throw std::logic_error("the sink is advised already");
  platform::ComPtr<IUnknown> unknown;
  CheckCall(m_pServer->QueryInterface(IID_IUnknown, unknown.put_void()));
  DWORD cookie = kNotAdvised;
  // The outcome does not count: the device is open also without events.
  if (SUCCEEDED(platform::advise(unknown.get(), DIID_IPelkCommunicationEvent,
                                 static_cast<IPelkCommunicationEvent*>(m_pSink), &cookie))) {
    // Stored only on success, so after a failed attempt m_Cookie still says kNotAdvised and
    // Unadvise() has nothing to undo.
    m_Cookie = cookie;
  }
}

void CPelkCommunication::Unadvise() {
  const DWORD cookie = m_Cookie;
  // Forgotten before the server is asked, so the client counts as disconnected even if the calls
  // below fail, and a second Unadvise() returns at once.
  m_Cookie = kNotAdvised;
  if (cookie == kNotAdvised || !m_pServer) return;
  platform::ComPtr<IUnknown> unknown;
  if (SUCCEEDED(m_pServer->QueryInterface(IID_IUnknown, unknown.put_void()))) {
    platform::unadvise(unknown.get(), DIID_IPelkCommunicationEvent, cookie);
  }
}

// Makes sure there is a server object, opens the device, and repeats that once if the server turns
// out to be gone. The lock is let go between these steps, as OpenOnce() takes it again through
// Guarded().
std::int32_t CPelkCommunication::Open(const TCHAR* user, const TCHAR* deviceName, std::int16_t access,
                                      std::int16_t telegramType) {
  if (m_IsOpen) return PELK_ALREADY_OPEN;
  {
    std::lock_guard lock(*m_pLock);
    // A server that went away is asked for again: activation starts it anew.
    if (!m_pServer) CreateServer();
    if (!m_pServer) return PELK_NO_SERVER;
  }
  // Tested after the server, so without one a null user is answered with PELK_NO_SERVER.
  if (!user || !deviceName) return PELK_NULL_ARGUMENT;
  const std::int32_t result = OpenOnce(user, deviceName, access, telegramType);
  // Other outcomes, success and refusals by the server alike, are final. For a lost server
  // Guarded() has already dropped the object, which is why a new one is needed below.
  if (!ServerGone(result)) return result;
  // The object was made just as its server ended: one more try with a new one.
  {
    std::lock_guard lock(*m_pLock);
    // Another thread may have made a new object since the lock was released; that one is then
    // used.
    if (!m_pServer) CreateServer();
    if (!m_pServer) return result;
  }
  return OpenOnce(user, deviceName, access, telegramType);
}

std::int32_t CPelkCommunication::OpenOnce(const TCHAR* user, const TCHAR* deviceName, std::int16_t access,
                                          std::int16_t telegramType) {
  return Guarded(PELK_FN(u"Open"), [&]() -> std::int32_t {
    m_IsOpen = false;
    platform::Bstr u(user), d(deviceName);
    LONG result = -1;
    // The server takes the telegram type before the access.
    CheckCall(m_pServer->Open(u.get(), d.get(), telegramType, access, &result));
    // A refusal leaves the client closed and the sink unconnected.
    if (result != 0) return result;
    Advise();
    // Set last, after the server has accepted and the sink has been offered, so an exception on
    // the way leaves the client closed.
    m_IsOpen = true;
    return 0;
  });
}

std::int32_t CPelkCommunication::Close() {
  // Closing a closed client is a success, so the destructor can call this whatever happened
  // before.
  if (!m_IsOpen) return 0;
  return Guarded(PELK_FN(u"Close"), [&]() -> std::int32_t {
    // Lowered first, so the client counts as closed even when disconnecting or the server's
    // Close() fails.
    m_IsOpen = false;
    Unadvise();
    LONG result = -1;
    CheckCall(m_pServer->Close(&result));
    return result;
  });
}

bool CPelkCommunication::HasPelkConnection() {
  std::lock_guard lock(*m_pLock);
  return static_cast<bool>(m_pServer);
}

// The request methods below share this shape. Open state and required texts are tested before the
// lock is taken, in texts live as Bstr objects until the call returns, and out pointers go
// straight to the server. The answer is the server's result, preset to -1 so that one never
// written is not taken for success.
std::int32_t CPelkCommunication::Send(const TCHAR* header, const TCHAR* data, BSTR* handle, std::int32_t timeout,
                                      std::int32_t* status) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!header || !data) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"Send"), [&]() -> std::int32_t {
    platform::Bstr h(header), d(data);
    LONG result = -1;
    CheckCall(m_pServer->Send(h.get(), d.get(), handle, timeout, status, &result));
    return result;
  });
}

std::int32_t CPelkCommunication::SendOne(const TCHAR* headerData, BSTR* handle, std::int32_t timeout,
                                         std::int32_t* status) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!headerData) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"SendOne"), [&]() -> std::int32_t {
    platform::Bstr hd(headerData);
    LONG result = -1;
    CheckCall(m_pServer->SendOne(hd.get(), handle, timeout, status, &result));
    return result;
  });
}

std::int32_t CPelkCommunication::SendCheck(const TCHAR* handle, std::int32_t timeout, std::int32_t* status) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!handle) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"SendCheck"), [&]() -> std::int32_t {
    platform::Bstr h(handle);
    LONG result = -1;
    CheckCall(m_pServer->SendCheck(h.get(), timeout, status, &result));
    return result;
  });
}

std::int32_t CPelkCommunication::SendAcknowledge(const TCHAR* handle) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!handle) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"SendAcknowledge"), [&]() -> std::int32_t {
    platform::Bstr h(handle);
    LONG result = -1;
    CheckCall(m_pServer->SendAcknowledge(h.get(), &result));
    return result;
  });
}

// The text is required here, unlike in SetParam(); the number is passed on unchecked.
std::int32_t CPelkCommunication::SendAcknowledgeNeg(const TCHAR* handle, std::int32_t number, const TCHAR* text) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!handle || !text) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"SendAcknowledgeNeg"), [&]() -> std::int32_t {
    platform::Bstr h(handle), t(text);
    LONG result = -1;
    CheckCall(m_pServer->SendAcknowledgeNeg(h.get(), number, t.get(), &result));
    return result;
  });
}

std::int32_t CPelkCommunication::Receive(BSTR* header, BSTR* data, const TCHAR* name, std::int32_t timeout,
                                         std::int32_t* status) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!name) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"Receive"), [&]() -> std::int32_t {
    platform::Bstr n(name);
    LONG result = -1;
    CheckCall(m_pServer->Receive(header, data, n.get(), timeout, status, &result));
    return result;
  });
}

// Also logs where the received texts lie, not what they say, and does so whatever the result is.
std::int32_t CPelkCommunication::ReceiveWithoutAck(BSTR* header, BSTR* data, const TCHAR* name, std::int32_t timeout,
                                                   std::int32_t* status) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!name) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"ReceiveWithoutAck"), [&]() -> std::int32_t {
    platform::Bstr n(name);
    LONG result = -1;
    CheckCall(m_pServer->ReceiveWithoutAck(header, data, n.get(), timeout, status, &result));
    // header and data are tested for null only for the sake of this line; the server has had them
    // as they came.
    m_pLogger->Print(10, PELK_FN(u"ReceiveWithoutAck"), u"Adress: >0x%.08X<, Adress: >0x%.08X<",
                     Address(header ? *header : nullptr), Address(data ? *data : nullptr));
    return result;
  });
}

std::int32_t CPelkCommunication::ReceiveOne(BSTR* headerData, const TCHAR* name, std::int32_t timeout,
                                            std::int32_t* status) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!name) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"ReceiveOne"), [&]() -> std::int32_t {
    platform::Bstr n(name);
    LONG result = -1;
    CheckCall(m_pServer->ReceiveOne(headerData, n.get(), timeout, status, &result));
    return result;
  });
}

std::int32_t CPelkCommunication::ReceiveOneWithoutAck(BSTR* headerData, const TCHAR* name, std::int32_t timeout,
                                                      std::int32_t* status) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!name) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"ReceiveOneWithoutAck"), [&]() -> std::int32_t {
    platform::Bstr n(name);
    LONG result = -1;
    CheckCall(m_pServer->ReceiveOneWithoutAck(headerData, n.get(), timeout, status, &result));
    m_pLogger->Print(10, PELK_FN(u"ReceiveOneWithoutAck"), u"Adress: >0x%.08X<",
                     Address(headerData ? *headerData : nullptr));
    return result;
  });
}

std::int32_t CPelkCommunication::Reset(const TCHAR* handle) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!handle) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"Reset"), [&]() -> std::int32_t {
    platform::Bstr h(handle);
    LONG result = -1;
    CheckCall(m_pServer->Reset(h.get(), &result));
    return result;
  });
}

std::int32_t CPelkCommunication::CreateReceiveQueue(BSTR* queue) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return Guarded(PELK_FN(u"CreateReceiveQueue"), [&]() -> std::int32_t {
    LONG result = -1;
    CheckCall(m_pServer->CreateReceiveQueue(queue, &result));
    return result;
  });
}

std::int32_t CPelkCommunication::DeleteReceiveQueue(const TCHAR* queue) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!queue) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"DeleteReceiveQueue"), [&]() -> std::int32_t {
    platform::Bstr q(queue);
    LONG result = -1;
    CheckCall(m_pServer->DeleteReceiveQueue(q.get(), &result));
    return result;
  });
}

std::int32_t CPelkCommunication::SetReceiveQueueFilter(const TCHAR* queue, const TCHAR* filter) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  if (!queue || !filter) return PELK_NULL_ARGUMENT;
  return Guarded(PELK_FN(u"SetReceiveQueueFilter"), [&]() -> std::int32_t {
    platform::Bstr q(queue), f(filter);
    LONG result = -1;
    CheckCall(m_pServer->SetReceiveQueueFilter(q.get(), f.get(), &result));
    return result;
  });
}

// There is no out parameter: what the server writes to result is the answer, and it shares the
// return value with PELK_NOT_OPEN and the COM statuses.
std::int32_t CPelkCommunication::GetCategory(std::int32_t category) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return Guarded(PELK_FN(u"GetCategory"), [&]() -> std::int32_t {
    LONG result = -1;
    CheckCall(m_pServer->GetCategory(category, &result));
    return result;
  });
}

std::int32_t CPelkCommunication::IsUnicodeDevice(std::int16_t* unicode) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return Guarded(PELK_FN(u"IsUnicodeDevice"), [&]() -> std::int32_t {
    // Cleared first, so a call that throws leaves 0 behind. When the device is not open the
    // caller's value is not touched.
    if (unicode) *unicode = 0;
    SHORT flag = 0;
    LONG result = -1;
    CheckCall(m_pServer->IsUnicodeDevice(&flag, &result));
    // Handed out even when result is not 0, so the caller has to look at the return value first.
    if (unicode) *unicode = flag;
    return result;
  });
}

std::int32_t CPelkCommunication::SetParam(std::int32_t number, const TCHAR* text) {
  if (!m_IsOpen) return PELK_NOT_OPEN;
  return Guarded(PELK_FN(u"SetParam"), [&]() -> std::int32_t {
    // A null text is allowed here and is passed as a default-made Bstr.
    platform::Bstr t = In(text);
    const HRESULT hr = m_pServer->SetParam(number, t.get());
    CheckCall(hr);
    // This server call has no separate result, so its HRESULT is the answer.
    return hr;
  });
}

std::int32_t CPelkCommunication::Error(std::int32_t* error, std::int32_t* systemError, BSTR* text) {
  // Asks only for a server object, not for an open device, so the reason for a failed Open() can
  // still be read. Guarded() tests the object again, as the lock is free in between.
  if (!HasPelkConnection()) return PELK_NOT_OPEN;
  return Guarded(PELK_FN(u"Error"), [&]() -> std::int32_t {
    // Locals take the numbers, so the server has somewhere to write even when the caller passes
    // null, and the caller's variables change only after a call that went through.
    LONG e = 0, s = 0;
    const HRESULT hr = m_pServer->Error(&e, &s, text);
    CheckCall(hr);
    if (error) *error = e;
    if (systemError) *systemError = s;
    m_pLogger->Print(10, PELK_FN(u"Error"), u"Adress: >0x%.08X<", Address(text ? *text : nullptr));
    return hr;
  });
}

// Open to an unopened client like Error(), and fetches the header and data texts along with the
// error.
std::int32_t CPelkCommunication::ErrorHeaderData(std::int32_t* error, std::int32_t* systemError, BSTR* text,
                                                 BSTR* header, BSTR* data) {
  if (!HasPelkConnection()) return PELK_NOT_OPEN;
  return Guarded(PELK_FN(u"ErrorHeaderData"), [&]() -> std::int32_t {
    LONG e = 0, s = 0;
    const HRESULT hr = m_pServer->ErrorHeaderData(&e, &s, text, header, data);
    CheckCall(hr);
    if (error) *error = e;
    if (systemError) *systemError = s;
    m_pLogger->Print(10, PELK_FN(u"ErrorHeaderData"), u"Adress: >0x%.08X<, Adress: >0x%.08X<, Adress: >0x%.08X<",
                     Address(text ? *text : nullptr), Address(header ? *header : nullptr),
                     Address(data ? *data : nullptr));
    return hr;
  });
}

}  // namespace nsKelvPelkProxy
