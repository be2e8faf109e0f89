// Test helpers for the serial block protocol: a serial link on a simulated device
// (sim/) mapped as a COM port, the telegrams the link's receiver delivers, and
// client telegrams sent the way a device sends them (waiting on the send event).
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "links/serial/com_link_threads.h"
#include "settings/config_link_com.h"
#include "config_test_support.h"
#include "sim/device_core.h"
#include "sim/serial_device.h"
#include "sim/telegram_bytes.h"
#include "links/serial/tavo_link_com.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

// Telegrams the receiver delivered, as raw bytes.
class Delivered {
 public:
  CComReceiver::Deliver Sink() {
    return [this](CTavoTel* tel) {
      std::lock_guard guard(lock_);
      telegrams_.emplace_back(tel->Buffer(), tel->Buffer() + tel->DataLength());
      FreeTel(tel);
      arrived_.notify_all();
    };
  }
  bool WaitFor(size_t count, int ms = 5000) {
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return telegrams_.size() >= count; });
  }
  std::vector<sim::Bytes> Get() {
    std::lock_guard guard(lock_);
    return telegrams_;
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<sim::Bytes> telegrams_;
};

// A client telegram in the link's send queue, from its own thread, waiting on its
// send event without limit as CTavoDevice::SendToLink does.
class ClientSend {
 public:
  ClientSend(CTavoLink& link, const sim::Bytes& bytes) {
    tel_ = CreateTel(nullptr, nullptr, 0, static_cast<WORD>(bytes.size() + 4));
    tel_->SetContent(bytes.data(), bytes.size());
    tel_->CreateSendEvent();
    link.PutSendTel(tel_);
    thread_ = std::thread([this] {
      tel_->SendEvent()->Wait(INFINITE);
      result_ = tel_->sendResult;
      FreeTel(tel_);
      done_ = true;
    });
  }
  ~ClientSend() {
    if (thread_.joinable()) thread_.join();
  }
  SHORT Result() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }
  // The link has completed the telegram (its result is then ready).
  bool Done() const { return done_; }

 private:
  CTavoTel* tel_ = nullptr;
  SHORT result_ = -1;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class SerialLinkTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    TavoTelMgrInit();
    OpenLog();
  }
  void TearDown() override {
    if (link_) link_->Exit();
    link_.reset();
    device_.reset();
    if (TavoLogGet()) TavoLogDestroy();
    EXPECT_EQ(TavoTelMgrGet()->GetCount(), 0u) << "telegrams left in the pool";
    TavoTelMgrExit();
  }
  // Starts the simulated device on COM<port> and a link of `kind` on it.
  void Start(INT kind, sim::LineRole role = sim::LineRole::kDevice, int port = 5,
             const std::string& section = "Baudrate=19200\n") {
    WriteFile(kTavoLinkFileName, "[COM" + std::to_string(port) + "]\n" + section);
    device_ = std::make_unique<sim::SerialDevice>(core_, role);
    ASSERT_TRUE(device_->Start(static_cast<unsigned>(port)));
    StartLink(kind, port);
  }
  // A link of `kind` on COM<port>, with the settings of the link file.
  void StartLink(INT kind, int port) {
    settings_ = std::make_unique<CTavoConfigLinkCom>(nullptr, "Dev", kind);
    settings_->SetNummer(port);
    settings_->Read();
    link_ = std::make_unique<CTavoLinkCom>(settings_.get(), TavoSerialThreads(delivered_.Sink()));
    ASSERT_EQ(link_->Init(), 0);
  }
  // Stops the link; answers how long that took.
  std::chrono::milliseconds StopLink() {
    const auto start = std::chrono::steady_clock::now();
    link_->Exit();
    const auto took = std::chrono::steady_clock::now() - start;
    link_.reset();
    return std::chrono::duration_cast<std::chrono::milliseconds>(took);
  }

  sim::DeviceCore core_;
  std::unique_ptr<sim::SerialDevice> device_;
  std::unique_ptr<CTavoConfigLinkCom> settings_;
  std::unique_ptr<CTavoLinkCom> link_;
  Delivered delivered_;
};

// The bytes of a string literal that holds control characters.
inline std::string Line(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}
