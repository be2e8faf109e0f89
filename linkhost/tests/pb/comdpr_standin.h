// A stand-in for the Profibus card service: an object of the class ComDpr with
// the interface IComDpr2, registered in the test process under the class id, so
// the link finds it by the same activation as the real service. Every call of the
// link's methods is recorded (name, record bytes, data bytes, numbers), and each
// method answers what the test queued for it (an error number or a failed
// HRESULT), else success. Connect hands out handles 1, 2, ...; the receive queue
// answers the replies the test queued, and 4622 after a short wait when none is
// queued, as the service does when no telegram waits.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "comdpr/com_dpr.h"
#include "platform/apartment.h"
#include "platform/com_object.h"
#include "platform/com_runtime.h"

struct StandInCall {
  StandInCall(std::string m, std::vector<BYTE> r = {}, std::string d = {}, std::vector<long> a = {})
      : method(std::move(m)), record(std::move(r)), data(std::move(d)), args(std::move(a)) {}
  std::string method;
  std::vector<BYTE> record;  // the record argument's bytes as they arrived
  std::string data;          // a byte string argument
  std::vector<long> args;    // the numbers, in parameter order
};

struct StandInAnswer {
  USHORT error = 0;
  HRESULT hr = S_OK;
  bool raise = false;  // the call ends in an exception instead of an answer
};

struct StandInReply {
  StandInAnswer answer;
  TYtelEmpfAntw_ header{};
  std::string bytes;
};

// What the stand-in objects share: the record of calls and the queued answers.
class ComDprScript {
 public:
  void Queue(const std::string& method, StandInAnswer answer) {
    std::lock_guard g(lock_);
    answers_[method].push_back(answer);
  }
  // A reply to a fetch: data (its header's count set to the bytes, unless given).
  void QueueData(const std::string& bytes, int announced = -1) {
    StandInReply r;
    r.header.bufferUsedSize = static_cast<USHORT>(announced < 0 ? bytes.size() : announced);
    r.bytes = bytes;
    QueueReply(r);
  }
  void QueueFetchAnswer(StandInAnswer answer) {
    StandInReply r;
    r.answer = answer;
    QueueReply(r);
  }
  void QueueReply(const StandInReply& r) {
    std::lock_guard g(lock_);
    replies_.push_back(r);
    cv_.notify_all();
  }
  // Waits until every queued reply was fetched and one more fetch began.
  bool WaitRepliesTaken(int ms = 10000) {
    std::unique_lock g(lock_);
    const int target = fetches_ + static_cast<int>(replies_.size()) + 1;
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return fetches_ >= target; });
  }
  bool WaitFor(const std::string& method, size_t count = 1, int ms = 10000) {
    std::unique_lock g(lock_);
    return cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return CountLocked(method) >= count; });
  }

  std::vector<StandInCall> Calls() {
    std::lock_guard g(lock_);
    return calls_;
  }
  std::vector<std::string> Names() {
    std::lock_guard g(lock_);
    std::vector<std::string> n;
    for (auto& c : calls_) n.push_back(c.method);
    return n;
  }
  size_t Count(const std::string& method) {
    std::lock_guard g(lock_);
    return CountLocked(method);
  }
  std::vector<StandInCall> CallsOf(const std::string& method) {
    std::lock_guard g(lock_);
    std::vector<StandInCall> v;
    for (auto& c : calls_)
      if (c.method == method) v.push_back(c);
    return v;
  }
  int Fetches() {
    std::lock_guard g(lock_);
    return fetches_;
  }
  // Fetches whose flow control arrived (the bytes of TYtelFlussKont).
  std::vector<BYTE> LastFlow() {
    std::lock_guard g(lock_);
    return lastFlow_;
  }

  // ---- The objects' side.
  HRESULT Answer(StandInCall call, USHORT* error) {
    std::lock_guard g(lock_);
    StandInAnswer a;
    auto& q = answers_[call.method];
    if (!q.empty()) {
      a = q.front();
      q.pop_front();
    }
    calls_.push_back(std::move(call));
    cv_.notify_all();
    if (a.raise) throw std::runtime_error("stand-in call failed");
    if (FAILED(a.hr)) return a.hr;
    *error = a.error;
    return S_OK;
  }
  BYTE NewHandle() {
    std::lock_guard g(lock_);
    return ++lastHandle_;
  }
  HRESULT Fetch(const TYtelFlussKont* flow, TYtelEmpfAntw_* header, BSTR* data, USHORT* error) {
    std::unique_lock g(lock_);
    ++fetches_;
    lastFlow_.assign(reinterpret_cast<const BYTE*>(flow), reinterpret_cast<const BYTE*>(flow) + sizeof *flow);
    cv_.notify_all();
    if (replies_.empty()) cv_.wait_for(g, std::chrono::milliseconds(20), [&] { return !replies_.empty(); });
    if (replies_.empty()) {
      *error = COMDPR_QUEUE_EMPTY;
      return S_OK;
    }
    StandInReply r = replies_.front();
    replies_.pop_front();
    if (FAILED(r.answer.hr)) return r.answer.hr;
    *error = r.answer.error;
    if (r.answer.error == 0) {
      *header = r.header;
      *data = platform::SysAllocStringByteLen(r.bytes.data(), static_cast<UINT>(r.bytes.size()));
    }
    return S_OK;
  }

 private:
  size_t CountLocked(const std::string& method) {
    size_t n = 0;
    for (auto& c : calls_) n += c.method == method;
    return n;
  }
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<StandInCall> calls_;
  std::map<std::string, std::deque<StandInAnswer>> answers_;
  std::deque<StandInReply> replies_;
  std::vector<BYTE> lastFlow_;
  int fetches_ = 0;
  BYTE lastHandle_ = 0;
};

template <class T>
std::vector<BYTE> RecordBytes(const T& record) {
  std::vector<BYTE> b(sizeof(T));
  std::memcpy(b.data(), &record, sizeof(T));
  return b;
}

inline std::string BstrBytes(BSTR s) {
  return s ? std::string(reinterpret_cast<const char*>(s), platform::SysStringByteLen(s)) : std::string();
}

class ComDprStandIn : public platform::ComObject<IComDpr2> {
 public:
  explicit ComDprStandIn(ComDprScript* script) : s_(script) {}

  HRESULT ComDprGetVersion(BYTE* vorKomma, BYTE* nachKomma, USHORT nCardNr, USHORT* retVal) override {
    *vorKomma = 8;
    *nachKomma = 7;
    return s_->Answer({"ComDprGetVersion", {}, {}, {nCardNr}}, retVal);
  }
  HRESULT ComProfibusInitSer(USHORT, BYTE, BYTE, SHORT, TYserviceSerParam*, USHORT* error) override {
    return s_->Answer({"ComProfibusInitSer"}, error);
  }
  HRESULT ComProfibusInitTel(USHORT, BYTE, SHORT, TYserviceTelParam*, USHORT* error) override {
    return s_->Answer({"ComProfibusInitTel"}, error);
  }
  HRESULT ComProfibusExit(USHORT* error) override { return s_->Answer({"ComProfibusExit"}, error); }
  HRESULT ComPfbSend(BYTE, TYtelAddr, USHORT, USHORT, USHORT, BSTR, USHORT, BYTE*, SHORT*, USHORT* error) override {
    return s_->Answer({"ComPfbSend"}, error);
  }
  HRESULT ComTelSend(BYTE functionCall, BYTE verbHdl, TYtelSendAnf_ sendAnf, BSTR data, TYtelBroadErr* broadErr,
                     USHORT* error) override {
    return s_->Answer({"ComTelSend", RecordBytes(sendAnf), BstrBytes(data),
                       {functionCall, verbHdl, broadErr ? 1 : 0}},
                      error);
  }
  HRESULT ComPfbGet(TYtelAddr*, USHORT*, USHORT*, BSTR*, USHORT, BYTE*, USHORT* error) override {
    return s_->Answer({"ComPfbGet"}, error);
  }
  HRESULT ComTelGet(BYTE, TYtelFlussKont, TYtelEmpfAntw_*, BSTR*, USHORT* error) override {
    return s_->Answer({"ComTelGet"}, error);
  }
  HRESULT ComSerPutCheck(TYtelAddr, SHORT, USHORT, BYTE*, USHORT*, USHORT*, BSTR*, USHORT* error) override {
    return s_->Answer({"ComSerPutCheck"}, error);
  }
  HRESULT ComTelTInstall(BYTE aktID, LONG aktTaskPtr, USHORT* error) override {
    return s_->Answer({"ComTelTInstall", {}, {}, {aktID, aktTaskPtr}}, error);
  }
  HRESULT ComTelPcDeaktiv(USHORT addr, USHORT* error) override {
    return s_->Answer({"ComTelPcDeaktiv", {}, {}, {addr}}, error);
  }
  HRESULT ComTelPcDelVerbAddr(TYtelPcVerbAddr verbAddr, USHORT* error) override {
    return s_->Answer({"ComTelPcDelVerbAddr", RecordBytes(verbAddr)}, error);
  }
  HRESULT ComTelPcGetQueueData(SHORT empfQId, TYtelFlussKont* flussKont, TYtelEmpfAntw_* empfAntw, BSTR* data,
                               USHORT* error) override {
    if (empfQId != 484) return E_INVALIDARG;
    return s_->Fetch(flussKont, empfAntw, data, error);
  }
  HRESULT ComTelConnect(TYtelVerbAufb verbAufb, BYTE* verbHdl, BYTE* verbStat, USHORT* error) override {
    const long in = *verbHdl;
    HRESULT hr = s_->Answer({"ComTelConnect", RecordBytes(verbAufb), {}, {in}}, error);
    if (SUCCEEDED(hr) && *error == 0) {
      *verbHdl = s_->NewHandle();
      *verbStat = 1;
    }
    return hr;
  }
  HRESULT ComProfibusInitTelSpontData(USHORT nCardNr, BYTE deviceNr, SHORT nService, TYserviceTelParam* p,
                                      SHORT flagSpontData, USHORT* error) override {
    return s_->Answer({"ComProfibusInitTelSpontData", RecordBytes(*p), {}, {nCardNr, deviceNr, nService, flagSpontData}},
                      error);
  }
  HRESULT ComTelDisconnect(BYTE verbHdl, USHORT* error) override {
    return s_->Answer({"ComTelDisconnect", {}, {}, {verbHdl}}, error);
  }
  HRESULT ComTelDisconnect2(USHORT, USHORT* error) override { return s_->Answer({"ComTelDisconnect2"}, error); }
  HRESULT ComTelTDeInstall(BYTE, BYTE, USHORT* error) override { return s_->Answer({"ComTelTDeInstall"}, error); }
  HRESULT ComTelConnect2(TYtelVerbAufb, USHORT*, BYTE*, USHORT* error) override {
    return s_->Answer({"ComTelConnect2"}, error);
  }
  HRESULT ComTelGet2(USHORT, TYtelFlussKont, TYtelEmpfAntw_*, BSTR*, USHORT* error) override {
    return s_->Answer({"ComTelGet2"}, error);
  }
  HRESULT ComTelSend2(BYTE, USHORT, TYtelSendAnf_, BSTR, TYtelBroadErr2*, USHORT* error) override {
    return s_->Answer({"ComTelSend2"}, error);
  }
  HRESULT ComTelPcGetQueueData2(SHORT, TYtelFlussKont*, TYtelEmpfAntw_*, BSTR*, USHORT*, USHORT* error) override {
    return s_->Answer({"ComTelPcGetQueueData2"}, error);
  }

 private:
  ComDprScript* s_;
};

// Makes a stand-in object per creation, all sharing one script.
class ComDprStandInFactory : public platform::ComObject<IClassFactory> {
 public:
  explicit ComDprStandInFactory(ComDprScript* script) : s_(script) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* obj = new ComDprStandIn(s_);
    obj->AddRef();
    HRESULT hr = obj->QueryInterface(riid, object);
    obj->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ComDprScript* s_;
};

// Registers the stand-in under ComDpr for the life of the object; the thread joins
// the apartment meanwhile.
class ComDprStandInServer {
 public:
  ComDprStandInServer() {
    EXPECT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    auto* factory = new ComDprStandInFactory(&script);
    factory->AddRef();
    EXPECT_EQ(S_OK, platform::CoRegisterClassObject(CLSID_ComDpr, factory, CLSCTX_INPROC_SERVER,
                                                    REGCLS_MULTIPLEUSE, &cookie_));
    factory->Release();
  }
  ~ComDprStandInServer() {
    platform::CoRevokeClassObject(cookie_);
    platform::CoUninitialize();
  }
  ComDprScript script;

 private:
  DWORD cookie_ = 0;
};
