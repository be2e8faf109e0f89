// Test helpers for the links: serial protocol threads that only record what the
// link does with them, and a telegram sender that waits on its send event the way
// a device does.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "links/serial/tavo_link_com.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

// Records the link's calls on a serial thread ("start:<name>", "above", "terminate", "wait").
class RecordingThread : public CTavoLinkThread {
 public:
  explicit RecordingThread(std::shared_ptr<std::vector<std::string>> calls, bool startFails = false)
      : calls_(std::move(calls)), startFails_(startFails) {}
  bool Start(const std::string& name) override { return Record("start:" + name) && !startFails_; }
  void SetPriorityAboveNormal() override { Record("above"); }
  void RequestTermination() override { Record("terminate"); }
  void WaitForEnd() override { Record("wait"); }

 private:
  bool Record(const std::string& call) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    calls_->push_back(call);
    return true;
  }
  std::shared_ptr<std::vector<std::string>> calls_;
  bool startFails_;
};

inline CTavoLinkComThreads RecordingThreads(std::shared_ptr<std::vector<std::string>> calls) {
  CTavoLinkComThreads threads;
  threads.makeSender = [calls](CTavoLinkCom&) { return std::make_unique<RecordingThread>(calls); };
  threads.makeReceiver = [calls](CTavoLinkCom&) { return std::make_unique<RecordingThread>(calls); };
  return threads;
}

// Puts a pool telegram into a link's send queue from its own thread and waits on
// the telegram's send event without limit, as CTavoDevice::SendToLink does.
class WaitingSender {
 public:
  explicit WaitingSender(CTavoLink& link) {
    tel_ = CreateTel(nullptr, nullptr, 0, 20);
    tel_->PutWCom(0x0120, 0);
    tel_->CreateSendEvent();
    link.PutSendTel(tel_);
    thread_ = std::thread([this] {
      tel_->SendEvent()->Wait(INFINITE);
      result_ = tel_->sendResult;
      FreeTel(tel_);  // the waiter owns the telegram
    });
  }
  ~WaitingSender() {
    if (thread_.joinable()) thread_.join();
  }
  // Waits for the sender's wake-up; its send result.
  SHORT Result() {
    thread_.join();
    return result_;
  }

 private:
  CTavoTel* tel_ = nullptr;
  SHORT result_ = -1;
  std::thread thread_;
};
