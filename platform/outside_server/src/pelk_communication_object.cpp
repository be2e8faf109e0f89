// The stand-in's communication object.
#include "pelk_communication_object.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "outside_server/pelk_device_info.h"
#include "platform/bstr.h"
#include "platform/text.h"
#include "simulated_hold.h"

namespace outside_server {

namespace {

// The queue that takes spontaneous data no filter claims.
constexpr const char16_t* kOwnQueue = u"SpontaneousQueue";
// How often an open object looks for spontaneous data of its device.
constexpr auto kWatchPeriod = std::chrono::milliseconds(20);

// Takes the length from the BSTR itself, so embedded zero characters survive; a null BSTR reads as
// empty text.
std::u16string Text(BSTR b) { return b ? std::u16string(b, platform::SysStringLen(b)) : std::u16string(); }
BSTR Alloc(const std::u16string& s) { return platform::SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }
std::u16string Num(long n) { return platform::utf8_to_utf16(std::to_string(n)); }

// A text shorter than the prefix does not match, because compare clamps the range to the text's
// end. An empty prefix would match any text, which is why queues without a filter are marked by
// has_filter.
bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

PelkCommunicationObject::PelkCommunicationObject()
    : point_(new platform::ConnectionPoint(DIID_IPelkCommunicationEvent)) {}

// The watcher thread works on this object's members, so it has to be stopped before they are
// destroyed.
PelkCommunicationObject::~PelkCommunicationObject() { StopWatch(); }

HRESULT PelkCommunicationObject::QueryOther(REFIID riid, void** object) {
  if (riid != IID_IDispatch) return E_NOINTERFACE;
  *object = static_cast<IDispatch*>(static_cast<IPelkCommunication*>(this));
  return S_OK;
}

HRESULT PelkCommunicationObject::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  if (riid != DIID_IPelkCommunicationEvent) return CONNECT_E_NOCONNECTION;
  // The pointer handed out carries its own reference, which the caller releases.
  point_->AddRef();
  *point = point_.get();
  return S_OK;
}

// Records the number for Error and returns it, so a caller can set its result in one step. It
// takes no lock: the caller must hold mutex_. Successful calls do not reset the number.
LONG PelkCommunicationObject::Fail(LONG error) {
  last_error_ = error;
  return error;
}

// Refusals are tested in a fixed order: already open, no client name, refused device, scripted
// result. The telegram type and access are journaled but do not affect the outcome.
HRESULT PelkCommunicationObject::Open(BSTR user, BSTR device, SHORT telegram_type, SHORT access, LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"Open " + Text(user) + u" " + Text(device) + u" " + Num(telegram_type) + u" " + Num(access));
  const SimulatedDeviceScript script = ReadSimulatedDevice();
  {
    std::lock_guard lock(mutex_);
    if (open_) {
      *result = Fail(kPelkAlreadyOpen);
      return S_OK;
    }
    if (Text(user).empty()) {
      *result = Fail(kPelkNoClient);
      return S_OK;
    }
    for (const auto& refused : script.refused_devices) {
      if (refused == Text(device)) {
        *result = Fail(kPelkDeviceRefused);
        return S_OK;
      }
    }
    // Reached only by devices not on the refused list, so a listed device gets kPelkDeviceRefused
    // even when open_result is set. An open_result of 0 lets the opening go on.
    if (script.open_result && *script.open_result != 0) {
      *result = Fail(*script.open_result);
      return S_OK;
    }
    open_ = true;
    device_ = Text(device);
    // Created at once, so a receive on this queue before data has come answers kPelkNoData and not
    // kPelkUnknownHandle.
    queues_[kOwnQueue] = Queue{};
  }
  // Done without mutex_, which the watcher needs to finish its round; joining under the lock could
  // deadlock. The join must also precede the assignment below, since assigning to a std::thread
  // that is still joinable ends the process.
  StopWatch();  // the watcher of an earlier opening, which Close only told to stop
  {
    std::lock_guard lock(watch_mutex_);
    // Cleared only after the old watcher has ended and before the new one starts: earlier, the old
    // one could miss its stop; later, the new one could return at its first wait.
    watch_stop_ = false;
  }
  watcher_ = std::thread([this] { Watch(); });
  *result = 0;
  return S_OK;
}

HRESULT PelkCommunicationObject::Close(LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"Close");
  // The watcher is told to stop but not waited for: it may be announcing data to
  // this very client, whose handler waits for the lock its Close holds.
  {
    std::lock_guard lock(watch_mutex_);
    watch_stop_ = true;
  }
  // Cuts short the watcher's wait of up to 20 ms.
  watch_wake_.notify_all();
  std::lock_guard lock(mutex_);
  if (!open_) {
    *result = Fail(kPelkNotOpen);
    return S_OK;
  }
  open_ = false;
  // Handles and queue names from this opening become unknown. next_handle_ is not reset, so a
  // later opening does not hand out the same names again.
  exchanges_.clear();
  queues_.clear();
  *result = 0;
  return S_OK;
}

// Looks the request up in the script and files its answers under a new handle. Handle and status
// are written only on success. A key the script does not know is no error: it gives an exchange
// without answers and status 0.
LONG PelkCommunicationObject::StartExchange(const std::u16string& key, const std::u16string& journal, BSTR* handle,
                                            LONG* status) {
  // Journaled before the wait, so a test can see that a held request has arrived.
  JournalCall(journal);
  WaitWhileHeld(key);  // without the object's lock, as a slow device would keep it free
  // Read after the wait, so changes made to the script while the request was held take effect.
  const SimulatedDeviceScript script = ReadSimulatedDevice();
  std::lock_guard lock(mutex_);
  if (!open_) return Fail(kPelkNotOpen);
  Pending pending;
  // The search does not stop at a match: of several entries with the same header, the last one's
  // answers and flags count, unless an earlier one fails the send or ends the server.
  for (const auto& r : script.requests) {
    if (r.header != key) continue;
    // The server process ends in the middle of the request, as a crashed server would.
    if (r.end_server) std::_Exit(9);
    if (r.send_result) return Fail(r.send_result);
    pending.answers.assign(r.answers.begin(), r.answers.end());
    pending.receive_result = r.receive_result;
    pending.needs_check = r.needs_check;
  }
  // Handles and queue names share one counter: after exchange "H1" the next queue is "Q2". The
  // status is 1 when the send still needs a check, 2 when a receive is expected and 0 when the
  // exchange is over; a scripted receive failure gives 2 even without answers.
  const std::u16string name = u"H" + Num(next_handle_++);
  *handle = Alloc(name);
  *status = pending.needs_check ? 1 : (pending.answers.empty() && !pending.receive_result ? 0 : 2);
  exchanges_[name] = std::move(pending);
  return 0;
}

// Only the header selects the scripted request; the data goes no further than the journal.
HRESULT PelkCommunicationObject::Send(BSTR header, BSTR data, BSTR* handle, LONG, LONG* status, LONG* result) {
  if (!handle || !status || !result) return E_POINTER;
  *handle = nullptr;
  *result = StartExchange(Text(header), u"Send " + Text(header) + u" " + Text(data), handle, status);
  return S_OK;
}

HRESULT PelkCommunicationObject::SendOne(BSTR header_data, BSTR* handle, LONG, LONG* status, LONG* result) {
  if (!handle || !status || !result) return E_POINTER;
  *handle = nullptr;
  *result = StartExchange(Text(header_data), u"SendOne " + Text(header_data), handle, status);
  return S_OK;
}

// Looks for the name among the exchanges first, then among the queues, and removes the oldest
// item. With two answers waiting, the first call returns status 2, the second status 0, and a
// third fails with kPelkNoData: an emptied exchange stays known until Reset or Close.
LONG PelkCommunicationObject::Take(BSTR name, SimulatedAnswer* answer, LONG* status, const char16_t* what) {
  JournalCall(std::u16string(what) + u" " + Text(name));
  std::lock_guard lock(mutex_);
  if (!open_) return Fail(kPelkNotOpen);
  const std::u16string key = Text(name);
  std::deque<SimulatedAnswer>* items = nullptr;
  if (auto e = exchanges_.find(key); e != exchanges_.end()) {
    // Tested before the answers, so a scripted failure repeats at each receive and removes
    // nothing.
    if (e->second.receive_result) {
      *status = 2;  // the device keeps saying more waits
      return Fail(e->second.receive_result);
    }
    items = &e->second.answers;
  } else if (auto q = queues_.find(key); q != queues_.end()) {
    items = &q->second.items;
  } else {
    *status = 0;
    return Fail(kPelkUnknownHandle);
  }
  if (items->empty()) {
    *status = 0;
    return Fail(kPelkNoData);
  }
  *answer = items->front();
  items->pop_front();
  // Kept for ErrorHeaderData; a failed receive leaves the previous answer there.
  last_answer_ = *answer;
  *status = items->empty() ? 0 : 2;
  return 0;
}

// The texts are set to null before the attempt, so after a failed receive the client holds no
// stale pointers.
HRESULT PelkCommunicationObject::Receive(BSTR* header, BSTR* data, BSTR handle, LONG, LONG* status, LONG* result) {
  if (!header || !data || !status || !result) return E_POINTER;
  *header = *data = nullptr;
  SimulatedAnswer a;
  *result = Take(handle, &a, status, u"Receive");
  if (*result == 0) {
    *header = Alloc(a.header);
    *data = Alloc(a.data);
  }
  return S_OK;
}

// Differs from Receive only in the journal line: the object keeps no record of which answers were
// acknowledged.
HRESULT PelkCommunicationObject::ReceiveWithoutAck(BSTR* header, BSTR* data, BSTR handle, LONG, LONG* status,
                                                   LONG* result) {
  if (!header || !data || !status || !result) return E_POINTER;
  *header = *data = nullptr;
  SimulatedAnswer a;
  *result = Take(handle, &a, status, u"ReceiveWithoutAck");
  if (*result == 0) {
    *header = Alloc(a.header);
    *data = Alloc(a.data);
  }
  return S_OK;
}

// Joins header and data without a separator: "AB" and "12" arrive as "AB12".
HRESULT PelkCommunicationObject::ReceiveOne(BSTR* header_data, BSTR handle, LONG, LONG* status, LONG* result) {
  if (!header_data || !status || !result) return E_POINTER;
  *header_data = nullptr;
  SimulatedAnswer a;
  *result = Take(handle, &a, status, u"ReceiveOne");
  if (*result == 0) *header_data = Alloc(a.header + a.data);
  return S_OK;
}

HRESULT PelkCommunicationObject::ReceiveOneWithoutAck(BSTR* header_data, BSTR handle, LONG, LONG* status,
                                                      LONG* result) {
  if (!header_data || !status || !result) return E_POINTER;
  *header_data = nullptr;
  SimulatedAnswer a;
  *result = Take(handle, &a, status, u"ReceiveOneWithoutAck");
  if (*result == 0) *header_data = Alloc(a.header + a.data);
  return S_OK;
}

// Reading the error does not clear it, and the call is not journaled.
HRESULT PelkCommunicationObject::Error(LONG* error, LONG* system_error, BSTR* text) {
  if (!error || !system_error || !text) return E_POINTER;
  std::lock_guard lock(mutex_);
  *error = last_error_;
  *system_error = 0;
  *text = platform::SysAllocString(PelkErrorText(last_error_));
  return S_OK;
}

HRESULT PelkCommunicationObject::ErrorHeaderData(LONG* error, LONG* system_error, BSTR* text, BSTR* header,
                                                 BSTR* data) {
  // Checked before Error runs, so a bad pointer here cannot leave a text allocated that the client
  // does not learn of.
  if (!header || !data) return E_POINTER;
  HRESULT hr = Error(error, system_error, text);
  if (FAILED(hr)) return hr;
  // Locked only after Error has returned, because Error takes the same non-recursive mutex.
  std::lock_guard lock(mutex_);
  *header = Alloc(last_answer_.header);
  *data = Alloc(last_answer_.data);
  return S_OK;
}

// Reports on the exchange without removing an answer, so it can be repeated.
HRESULT PelkCommunicationObject::SendCheck(BSTR handle, LONG, LONG* status, LONG* result) {
  if (!status || !result) return E_POINTER;
  JournalCall(u"SendCheck " + Text(handle));
  std::lock_guard lock(mutex_);
  auto e = exchanges_.find(Text(handle));
  if (!open_ || e == exchanges_.end()) {
    *result = Fail(open_ ? kPelkUnknownHandle : kPelkNotOpen);
    return S_OK;
  }
  // A request that needs a check stays unchecked: the device never confirms it.
  *status = e->second.needs_check ? 1 : (e->second.answers.empty() ? 0 : 2);
  *result = 0;
  return S_OK;
}

// Drops an exchange together with its handle, but only empties a queue, which keeps its name and
// filter. The answer kPelkResetDone bypasses Fail, so Error does not report it.
HRESULT PelkCommunicationObject::Reset(BSTR handle, LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"Reset " + Text(handle));
  std::lock_guard lock(mutex_);
  const std::u16string key = Text(handle);
  if (exchanges_.erase(key) == 0) {
    auto q = queues_.find(key);
    if (q == queues_.end()) {
      *result = Fail(kPelkUnknownHandle);
      return S_OK;
    }
    q->second.items.clear();
  }
  *result = kPelkResetDone;
  return S_OK;
}

HRESULT PelkCommunicationObject::CreateReceiveQueue(BSTR* queue, LONG* result) {
  if (!queue || !result) return E_POINTER;
  *queue = nullptr;
  JournalCall(u"CreateReceiveQueue");
  std::lock_guard lock(mutex_);
  if (!open_) {
    *result = Fail(kPelkNotOpen);
    return S_OK;
  }
  const std::u16string name = u"Q" + Num(next_handle_++);
  // Without a filter the new queue receives nothing until SetReceiveQueueFilter names one.
  queues_[name] = Queue{};
  *queue = Alloc(name);
  *result = 0;
  return S_OK;
}

// The object's own queue cannot be deleted, since it catches what no filter claims. Items still
// waiting in a deleted queue are lost.
HRESULT PelkCommunicationObject::DeleteReceiveQueue(BSTR queue, LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"DeleteReceiveQueue " + Text(queue));
  std::lock_guard lock(mutex_);
  *result = (Text(queue) != kOwnQueue && queues_.erase(Text(queue)) == 1) ? 0 : Fail(kPelkUnknownHandle);
  return S_OK;
}

HRESULT PelkCommunicationObject::SetReceiveQueueFilter(BSTR queue, BSTR filter, LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"SetReceiveQueueFilter " + Text(queue) + u" " + Text(filter));
  std::lock_guard lock(mutex_);
  auto q = queues_.find(Text(queue));
  if (q == queues_.end()) {
    *result = Fail(kPelkUnknownHandle);
    return S_OK;
  }
  // An empty filter takes nothing; a queue keeps its last non-empty filter.
  if (!Text(filter).empty()) {
    // Applies to data that arrives from now on; items already sorted into a queue are not moved.
    q->second.filter = Text(filter);
    q->second.has_filter = true;
  }
  *result = 0;
  return S_OK;
}

HRESULT PelkCommunicationObject::GetCategory(LONG category, LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"GetCategory " + Num(category));
  *result = 0;
  return S_OK;
}

// The handle is journaled but not checked: the result depends only on whether a device is open.
HRESULT PelkCommunicationObject::SendAcknowledge(BSTR handle, LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"SendAcknowledge " + Text(handle));
  std::lock_guard lock(mutex_);
  *result = open_ ? 0 : Fail(kPelkNotOpen);
  return S_OK;
}

HRESULT PelkCommunicationObject::SendAcknowledgeNeg(BSTR handle, LONG number, BSTR text, LONG* result) {
  if (!result) return E_POINTER;
  JournalCall(u"SendAcknowledgeNeg " + Text(handle) + u" " + Num(number) + u" " + Text(text));
  std::lock_guard lock(mutex_);
  *result = open_ ? 0 : Fail(kPelkNotOpen);
  return S_OK;
}

HRESULT PelkCommunicationObject::IsUnicodeDevice(SHORT* unicode, LONG* result) {
  if (!unicode || !result) return E_POINTER;
  JournalCall(u"IsUnicodeDevice");
  // Read before locking, so file access does not hold up other calls.
  const bool yes = ReadSimulatedDevice().unicode;
  std::lock_guard lock(mutex_);
  if (!open_) {
    *result = Fail(kPelkNotOpen);
    return S_OK;
  }
  *unicode = yes ? 1 : 0;
  *result = 0;
  return S_OK;
}

HRESULT PelkCommunicationObject::SetParam(LONG number, BSTR text) {
  JournalCall(u"SetParam " + Num(number) + u" " + Text(text));
  return S_OK;
}

// Thread body: polls for spontaneous data, sorts each item into a queue and announces it. The stop
// flag is looked at only between rounds, so a batch already taken is delivered to its end.
void PelkCommunicationObject::Watch() {
  for (;;) {
    {
      std::unique_lock lock(watch_mutex_);
      // Returns true as soon as the flag is set; false means the period ran out and it is time to
      // look again.
      if (watch_wake_.wait_for(lock, kWatchPeriod, [this] { return watch_stop_; })) return;
    }
    std::u16string device;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock because Open writes device_ from another thread.
      device = device_;
    }
    for (const auto& item : TakeSimulatedSpontaneous(device)) {
      std::u16string target = kOwnQueue;
      {
        std::lock_guard lock(mutex_);
        // The map is ordered by name and the first match wins, not the longest filter: with "A" on
        // Q1 and "AB" on Q2, the header "ABC" goes to Q1. Names compare as text, so Q10 comes
        // before Q2.
        for (auto& [name, q] : queues_) {
          if (q.has_filter && StartsWith(item.header, q.filter)) {
            target = name;
            break;
          }
        }
        // Stored before the announcement, so a handler that calls Receive at once finds the item.
        queues_[target].items.push_back(item);
      }
      // Announced without the object's lock: the client's handler calls back in.
      platform::Bstr name(target.c_str());
      for (const auto& sink : point_->sinks<IPelkCommunicationEvent>()) {
        LONG ret = 0;
        sink->Invoke(DISPID_OnPelkDataArrival, name.get(), &ret);
      }
    }
  }
}

// Can be called repeatedly, also when no watcher was started. The caller must not hold mutex_,
// which the watcher may be waiting for.
void PelkCommunicationObject::StopWatch() {
  {
    std::lock_guard lock(watch_mutex_);
    watch_stop_ = true;
  }
  watch_wake_.notify_all();
  // A client's handler runs on the watcher thread and may lead here; a thread cannot join itself.
  if (watcher_.joinable() && watcher_.get_id() != std::this_thread::get_id()) watcher_.join();
}

}  // namespace outside_server
