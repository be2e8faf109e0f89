// A scripted device for the tests of the channels, the client receive slots and the
// receive path: it implements the device hooks, records every telegram "sent to the
// link" (bytes, address word and the clock's tick at the moment of sending) and lets
// the test answer each one through the device's receive path, as a link receiver
// would. Also the fixture those tests share: a fresh machine root, the telegram pool
// and the error log at DEBUG level.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "settings/config_device.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/test_root.h"
#include "device/tavo_alive_thread.h"
#include "channel/tavo_channel.h"
#include "channel/tavo_channel_host.h"
#include "tavo_error_log.h"
#include "device/tavo_receive_queue_mgr.h"
#include "device/tavo_receive_thread.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"
#include "testkit/wait.h"

// The PC's address (the driver's default `ownAddress`).
inline constexpr BYTE kPcAddress = 1;

// What the link was given to send.
struct SentTel {
  WORD command = 0;
  WORD addressWord = 0;
  BYTE ownAddress = 0;   // header byte 2
  BYTE linkAddress = 0;  // header byte 3
  std::uint64_t tick = 0;
  std::vector<BYTE> bytes;
};

class ScriptedDevice : public CTavoChannelHost {
 public:
  // Answers a sent telegram (called on the sending thread, after it was recorded).
  using Responder = std::function<void(ScriptedDevice&, const SentTel&)>;

  explicit ScriptedDevice(const char* name, INT linkAddress = 7)
      : name_(TavoNameMgrCreate()->AddName(name)), linkAddress_(linkAddress) {
    for (int i = 0; i < 5; ++i) channels_[i] = std::make_unique<CTavoChannel>(this, i);
  }
  ~ScriptedDevice() override { StopThreads(); }

  // Starts the receive thread and, unless told otherwise, the alive thread.
  void StartThreads(bool alive = true) {
    receiveThread_ = std::make_unique<CTavoReceiveThread>();
    ASSERT_EQ(receiveThread_->Start(this), 0);
    if (alive) {
      aliveThread_ = std::make_unique<CTavoAliveThread>();
      ASSERT_EQ(aliveThread_->Start(this), 0);
    }
  }
  void StopThreads() {
    if (aliveThread_) aliveThread_->Stop(INFINITE);
    aliveThread_.reset();
    if (receiveThread_) receiveThread_->Stop(INFINITE);
    receiveThread_.reset();
  }

  // ---- Hooks.
  const char* GetName() const override { return name_; }
  INT GetLinkAddress() const override { return linkAddress_; }
  const CTavoConfigDevice& GetConfigDevice() const override { return config_; }
  bool IsBridge() const override { return bridge_; }
  bool GetAliveMsgAutoAck() const override { return autoAck_; }
  CTavoTel* CreateTel(WORD addressWord, WORD dataSize) override {
    return ::CreateTel(nullptr, name_, addressWord, dataSize);
  }
  void FreeTel(CTavoTel* tel) override { ::FreeTel(tel); }
  WORD SendToLink(CTavoTel* tel, bool) override {
    SentTel sent;
    tel->GetHeader(nullptr, &sent.ownAddress, &sent.linkAddress);
    const BYTE* data = tel->Buffer();
    sent.bytes.assign(data, data + tel->DataLength());
    sent.command = sent.bytes.size() >= 6 ? WORD(sent.bytes[4] << 8 | sent.bytes[5]) : 0;
    sent.addressWord = tel->addressWord;
    sent.tick = platform::tick_ms();
    Responder responder;
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(sent);
      responder = responder_;
    }
    changed_.notify_all();
    if (responder) responder(*this, sent);
    return sendResult_;
  }
  WORD SendPrepared(CTavoTel* tel) override {
    tel->deviceName = name_;
    tel->PrepareToSend(kPcAddress, static_cast<BYTE>(linkAddress_));
    const WORD result = SendToLink(tel, true);
    ::FreeTel(tel);
    return result;
  }
  void TraceTel(CTavoTel* tel) override {
    std::function<void(CTavoTel*)> hook;
    {
      std::lock_guard lock(mutex_);
      traced_.push_back(TelCommand(tel));
      hook = traceHook_;
    }
    if (hook) hook(tel);
  }
  CTavoChannel* GetChannel(int number) const override {
    return number >= 0 && number < 5 ? channels_[number].get() : nullptr;
  }
  CTavoReceiveQueueMgr* GetReceiveQueueMgr() const override { return receiveQueueMgr_.get(); }
  CTavoReceiveThread* GetReceiveThread() const override { return receiveThread_.get(); }
  CTavoAliveThread* GetAliveThread() const override { return aliveThread_.get(); }
  CTavoChannelHost* GetBridgeClient(INT linkAddress) const override {
    auto found = bridgeClients_.find(linkAddress);
    return found == bridgeClients_.end() ? nullptr : found->second;
  }
  CTavoCriticalSection& DeviceLock() const override { return deviceLock_; }

  // ---- Script.
  void SetResponder(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }
  // Called for every telegram written to the trace, on the routing thread.
  void SetTraceHook(std::function<void(CTavoTel*)> hook) {
    std::lock_guard lock(mutex_);
    traceHook_ = std::move(hook);
  }
  void SetSendResult(WORD result) { sendResult_ = result; }
  void SetBridge(bool flag) { bridge_ = flag; }
  void SetAutoAck(bool flag) { autoAck_ = flag; }
  void SetBridgeClient(INT address, CTavoChannelHost* client) {
    std::lock_guard lock(deviceLock_);
    if (client) {
      bridgeClients_[address] = client;
    } else {
      bridgeClients_.erase(address);
    }
  }

  // A telegram from the device at `sender` to `recipient`, filled by `fill`.
  CTavoTel* MakeReply(const std::function<void(CTavoTel&)>& fill, BYTE sender = 0, BYTE recipient = kPcAddress) {
    CTavoTel* tel = ::CreateTel(nullptr, nullptr, 0, 200);
    fill(*tel);
    tel->PrepareToSend(sender ? sender : static_cast<BYTE>(linkAddress_), recipient);
    return tel;
  }
  // Hands a reply to the receive path as a link receiver does.
  void Receive(const std::function<void(CTavoTel&)>& fill, BYTE sender = 0, BYTE recipient = kPcAddress) {
    ForwardReceivedTel(MakeReply(fill, sender, recipient));
  }

  std::vector<SentTel> Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::vector<WORD> Traced() const {
    std::lock_guard lock(mutex_);
    return traced_;
  }
  // Waits (real time, generously) until `count` telegrams were sent.
  bool WaitForSent(size_t count, int ms = 5000) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return sent_.size() >= count; });
  }

  static WORD TelCommand(CTavoTel* tel) {
    const BYTE* data = tel->Buffer();
    return data && tel->DataLength() >= 6 ? WORD(data[4] << 8 | data[5]) : 0;
  }

 private:
  const char* name_;
  INT linkAddress_;
  CTavoConfigDevice config_;
  bool bridge_ = false;
  bool autoAck_ = false;
  WORD sendResult_ = 0;
  std::array<std::unique_ptr<CTavoChannel>, 5> channels_;
  std::unique_ptr<CTavoReceiveQueueMgr> receiveQueueMgr_ = std::make_unique<CTavoReceiveQueueMgr>();
  std::unique_ptr<CTavoReceiveThread> receiveThread_;
  std::unique_ptr<CTavoAliveThread> aliveThread_;
  std::map<INT, CTavoChannelHost*> bridgeClients_;
  mutable CTavoCriticalSection deviceLock_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<SentTel> sent_;
  std::vector<WORD> traced_;
  Responder responder_;
  std::function<void(CTavoTel*)> traceHook_;
};

// A fresh machine root, the telegram pool and the error log (level DEBUG) per test;
// at the end every telegram must be back in the pool.
class ReceivePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TavoTelMgrInit();
    std::string folder;
    ASSERT_TRUE(GetLogFolder(folder));
    platform::create_directories(folder);
    ASSERT_TRUE(TavoLogOpen("ReceivePath", TAVO_LOG_TRACE, true, false, "LOG"));
    poolAtStart_ = TavoTelMgrGet()->GetCount();
  }
  void TearDown() override {
    EXPECT_EQ(TavoTelMgrGet()->GetCount(), poolAtStart_) << "telegrams not given back to the pool";
    TavoTelMgrExit();
  }

  // What the error log holds so far.
  static std::string Log() {
    std::string text;
    platform::read_whole_file(TavoLogGet()->GetFileName(), &text);
    return text;
  }
  // Waits until the log holds `part` `count` times.
  static bool WaitForLog(const std::string& part, size_t count = 1) {
    return testkit::WaitUntil([&] { return Count(Log(), part) >= count; });
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  platform::TestRoot root_;
  size_t poolAtStart_ = 0;
};
