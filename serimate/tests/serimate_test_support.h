// Shared helpers of the set-up program's logic tests: the captured logger, the
// commands a queue holds as text pairs, scripted stand-ins for the server's proxy
// device and configuration object, a clock that records its waits, and a bench
// that holds what the worker thread reaches through its shared record.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_data_element.h"
#include "commands/transfer_data.h"
#include "config/device_config_source.h"
#include "device/proxy_device.h"
#include "device/tavo_device.h"
#include "kelv/log/debuglogger.h"
#include "platform/debug_output.h"
#include "threads/worker_clock.h"
#include "threads/working_device_thread.h"

namespace smtest {

inline std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class CapturedLog {
 public:
  CapturedLog() {
    auto* log = nsKelvUtilities::CDebugLogger::GetInstance();
    log->SetType(nsKelvUtilities::CDebugLogger::kTypeDebugger);
    log->SetLogLevelValue(0);
  }
  ~CapturedLog() { nsKelvUtilities::CDebugLogger::DestroySingleton(); }
  bool Has(const std::string& part) const { return capture_.text().find(part) != std::string::npos; }
  std::string text() const { return capture_.text(); }

 private:
  platform::ScopedDebugCapture capture_;
};

using Command = std::pair<std::string, std::string>;

// Takes every element off `queue`: {command, parameter}.
inline std::vector<Command> Drain(nsKelvUtilities::CKelvPendQueue& queue) {
  std::vector<Command> out;
  while (auto* e = static_cast<nsSerimate::CCommandDataElement*>(queue.Dequeue())) {
    out.emplace_back(Narrow(e->GetParam1Ptr() ? e->GetParam1Ptr() : u""),
                     Narrow(e->GetParam2Ptr() ? e->GetParam2Ptr() : u""));
    delete e;
  }
  return out;
}

// The proxy device behind the outside communication server, scripted: each request
// text is answered with its list of header-data texts (none when not scripted).
class FakeProxyDevice : public nsSerimate::IProxyDevice {
 public:
  struct State {
    std::mutex mutex;
    std::vector<std::string> calls;  // "open Dev1 check=0", "send ?SL80|0", "close", "reboot"
    std::map<std::string, std::vector<std::string>> answers;
    std::deque<std::int32_t> openResults;  // taken one per open; 0 when empty
    std::int32_t sendResult = 0;
    std::int32_t sendStatus = 2;
    std::int16_t firmware = 1300;
    std::string os = "LINUX";
    bool open = false;
    std::vector<std::string> pending;
  };
  explicit FakeProxyDevice(std::shared_ptr<State> state) : s_(std::move(state)) {}

  std::int32_t Open(const std::u16string& device, const nsSerimate::ProxyOpenOptions& options) override {
    std::lock_guard lock(s_->mutex);
    s_->calls.push_back("open " + Narrow(device) + " check=" + (options.physicalCheck ? "1" : "0"));
    if (s_->open) return nsSerimate::SM_ALREADY_OPEN;
    std::int32_t result = 0;
    if (!s_->openResults.empty()) {
      result = s_->openResults.front();
      s_->openResults.pop_front();
    }
    s_->open = result == 0;
    return result;
  }
  bool IsOpen() override { return s_->open; }
  std::int32_t Close() override {
    std::lock_guard lock(s_->mutex);
    s_->calls.push_back("close");
    s_->open = false;
    return 0;
  }
  std::int32_t SendRequestOne(const std::u16string& request, std::uint32_t, bool, std::u16string& handle,
                              std::int32_t& status) override {
    std::lock_guard lock(s_->mutex);
    s_->calls.push_back("send " + Narrow(request));
    handle = u"H1";
    status = s_->sendStatus;
    if (s_->sendResult == 0) last_ = Narrow(request);
    return s_->sendResult;
  }
  std::int32_t ReceiveResponseOne(const std::u16string&, std::uint32_t, bool, std::int32_t& status) override {
    std::lock_guard lock(s_->mutex);
    s_->calls.push_back("receive");
    for (const auto& a : s_->answers[last_]) s_->pending.push_back(a);
    status = 0;
    return 0;
  }
  std::int32_t Reboot() override {
    std::lock_guard lock(s_->mutex);
    s_->calls.push_back("reboot");
    return 0;
  }
  std::int16_t GetTavoVersion() override { return s_->firmware; }
  std::u16string GetOSVersion() override { return Wide(s_->os); }
  std::int32_t TakeReceivedData(std::vector<std::u16string>& texts) override {
    std::lock_guard lock(s_->mutex);
    for (const auto& p : s_->pending) texts.push_back(Wide(p));
    s_->pending.clear();
    return 0;
  }

 private:
  std::shared_ptr<State> s_;
  std::string last_;
};

class FakeConfigSource : public nsSerimate::IDeviceConfigSource {
 public:
  std::int32_t openResult = 0;
  std::string config;
  std::map<std::string, std::string> para, conn;
  std::vector<std::string> calls;

  std::int32_t Open(const std::u16string& client) override {
    calls.push_back("open " + Narrow(client));
    return openResult;
  }
  std::int32_t Close() override {
    calls.push_back("close");
    return 0;
  }
  std::int32_t GetDeviceConfig(std::u16string& text) override {
    text = Wide(config);
    return 0;
  }
  std::int32_t GetDevicePara(const std::u16string& section, std::u16string& text) override {
    text = Wide(para[Narrow(section)]);
    return 0;
  }
  std::int32_t GetConnPara(const std::u16string& section, std::u16string& text) override {
    text = Wide(conn[Narrow(section)]);
    return 0;
  }
};

// Answers every wait at once and records it; with stopAfter set, reports a stop
// request from that wait on. onWait, when set, sees each wait's number (from 1)
// before it ends: the time a device needs to come back, played at once.
class RecordingClock : public nsSerimate::IWorkerClock {
 public:
  bool Wait(std::uint32_t ms, platform::Event&) override {
    int number;
    {
      std::lock_guard lock(mutex_);
      waits.push_back(ms);
      number = int(waits.size());
    }
    if (onWait) onWait(number);
    return stopAfter >= 0 && number > stopAfter;
  }
  std::vector<std::uint32_t> Waits() {
    std::lock_guard lock(mutex_);
    return waits;
  }
  int stopAfter = -1;
  std::function<void(int)> onWait;

 private:
  std::mutex mutex_;
  std::vector<std::uint32_t> waits;
};

// What the worker reaches through its shared record, with the worker itself (not
// started: tests call HandleCommand on their own thread).
struct WorkerBench {
  explicit WorkerBench(std::unique_ptr<nsSerimate::CTavoDevice> d) : device(std::move(d)) {
    transfer.pUtilities = &utilities;
    transfer.pLogger = nsKelvUtilities::CDebugLogger::GetInstance();
    transfer.pTavoNet = &tavonet;
    transfer.pCrypt = &crypt;
    transfer.pDevice = device.get();
    transfer.pControllerQueue = &controllerQueue;
    transfer.pWorkingDeviceQueue = &workQueue;
    worker.Attach(&transfer);
  }
  std::vector<Command> Run(const std::string& command, const std::string& parameter = "") {
    result = worker.HandleCommand(Wide(command), Wide(parameter));
    return Drain(controllerQueue);
  }
  // Hands the worker a full set of values for a write, with `netconf` as the
  // network configuration.
  void SetWriteValues(const std::string& netconf) {
    const std::pair<const char*, std::string> values[] = {
        {"Control_SetTcpIpAddress", "-1062731775"}, {"Control_SetTcpIpSubnet", "-256"},
        {"Control_SetTcpIpGateway", "0"},           {"Control_SetHostName", "ab"},
        {"Control_SetSbusType", "1"},               {"Control_SetAddressBridge", "5"},
        {"Control_SetSystemId", "6"},               {"Control_SetSystemBus", "7"},
        {"Control_SetNetConf", netconf},            {"Control_SetDns1", "0"},
        {"Control_SetDns2", "0"}};
    for (const auto& [command, value] : values) Run(command, value);
  }
  nsKelvUtilities::CUtilities utilities;
  nsKelvUtilities::CTavoNet tavonet;
  nsKelvUtilities::CCrypt crypt;
  nsKelvUtilities::CKelvPendQueue controllerQueue{u"ControllerQueue"};
  nsKelvUtilities::CKelvPendQueue workQueue{u"WorkingDeviceQueue"};
  std::unique_ptr<nsSerimate::CTavoDevice> device;
  nsSerimate::TransferData transfer;
  RecordingClock clock;
  nsSerimate::CWorkingDeviceThread worker{u"WorkingDeviceThread", &clock};
  std::int32_t result = 0;
};

}  // namespace smtest
