// Helpers of the TCP/IP link tests: loopback addresses of their own for each test
// process (tests run in parallel and the server tells devices apart by address),
// a device directory that records what receivers hand on, and raw client
// connections from a chosen loopback address.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "platform/net.h"
#include "platform/text.h"
#include "tavo_tel_mgr.h"
#include "links/tcp/tcp_connection.h"

// 127.A.B.n, with A and B taken from the process id: no two test processes that
// run at once share an address.
inline std::uint32_t TestLoopback(std::uint8_t n) {
  const unsigned pid = static_cast<unsigned>(::getpid());
  return 0x7F000000u | ((1 + pid % 250) << 16) | ((pid / 250 % 250) << 8) | n;
}
inline std::string TestLoopbackText(std::uint8_t n) { return platform::format_ipv4(TestLoopback(n)); }

// Stands for the device manager: addresses map to (fake) devices, and every
// telegram handed on is recorded.
class RecordingDirectory : public CTcpDeviceDirectory {
 public:
  struct Delivery {
    CTavoDevice* device;
    std::vector<BYTE> bytes;
  };
  void Add(std::uint32_t ip, INT port, CTavoDevice* device) {
    std::lock_guard guard(lock_);
    devices_[{ip, port}] = device;
  }
  CTavoDevice* Find(std::uint32_t ip, INT port) override {
    std::lock_guard guard(lock_);
    auto it = devices_.find({ip, port});
    if (it == devices_.end()) it = devices_.find({ip, -1});  // any port
    return it == devices_.end() ? nullptr : it->second;
  }
  std::string Name(CTavoDevice* device) override { return platform::format("Dev%p", static_cast<void*>(device)); }
  void Deliver(CTavoDevice* device, const BYTE* bytes, size_t count) override {
    if (!device) CTcpDeviceDirectory::Deliver(nullptr, bytes, count);
    std::lock_guard guard(lock_);
    deliveries_.push_back({device, std::vector<BYTE>(bytes, bytes + count)});
    changed_.notify_all();
  }
  // Waits until `count` telegrams were handed on.
  std::vector<Delivery> WaitDeliveries(size_t count, int ms = 5000) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return deliveries_.size() >= count; });
    return deliveries_;
  }
  std::vector<Delivery> Deliveries() {
    std::lock_guard guard(lock_);
    return deliveries_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::pair<std::uint32_t, INT>, CTavoDevice*> devices_;
  std::vector<Delivery> deliveries_;
};

inline CTavoDevice* FakeDevice(std::uintptr_t n) { return reinterpret_cast<CTavoDevice*>(n * 16); }

// A client connection from a loopback address of this process.
inline platform::Socket ConnectFrom(std::uint8_t n, WORD port) {
  platform::Socket s;
  EXPECT_TRUE(s.create());
  EXPECT_TRUE(s.bind({TestLoopback(n), 0}));
  EXPECT_TRUE(s.connect({platform::INADDR_LOOPBACK_IP, port}, 3000));
  return s;
}

// What arrives within `ms`: the text, "" on time-out, "<closed>" when the peer closed.
inline std::string ReadAnswer(platform::Socket& s, DWORD ms = 3000) {
  char buffer[100];
  const int n = s.recv(buffer, sizeof buffer, ms);
  if (n == 0) return "<closed>";
  if (n < 0) return platform::wsa_last_error() == platform::WSAETIMEDOUT ? "" : "<error>";
  return std::string(buffer, static_cast<size_t>(n));
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// The telegram pool and the error log of a test, the log opened at TRACE so every entry of the receivers shows.
class TcpLogTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    TavoTelMgrInit();
    OpenLog("TcpTest", TAVO_LOG_TRACE);
  }
  void TearDown() override {
    if (TavoTelMgrGet()) {
      EXPECT_EQ(TavoTelMgrGet()->GetCount(), 0u) << "telegrams left in the pool";
    }
    TavoTelMgrExit();
  }
  bool LogHas(const std::string& text) { return Log().find(text) != std::string::npos; }
  size_t LogCount(const std::string& text) { return testkit::Occurrences(Log(), text); }
};
