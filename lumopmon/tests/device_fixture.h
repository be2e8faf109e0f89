// A LumoDevice opened at the fake server in a fresh machine root, with helpers
// for reply telegrams and for the bytes of recorded requests.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "device/lumo_device.h"
#include "log/monitor_logs.h"
#include "platform/files.h"
#include "platform/apartment.h"
#include "platform/profile.h"
#include "settings/general_settings.h"
#include "settings/monitor_paths.h"
#include "tavo_tel_mgr.h"
#include "tests/fake_device_server.h"
#include "tests/monitor_root.h"

namespace lumopmon_test {

// "90 6C 00" → bytes.
inline std::string bytesOf(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

inline std::string hexOf(std::string_view bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
    out += b;
  }
  return out;
}

// What a recorded COM telegram string holds.
inline std::string comPrefix(const ServerCall& c) { return c.tel.substr(0, c.tel.find('\0')); }
// The telegram bytes the string's C value counts.
inline std::string_view telBytes(const ServerCall& c) {
  const std::size_t nul = c.tel.find('\0');
  const std::size_t length = std::stoul(c.tel.substr(1));
  return std::string_view(c.tel).substr(nul + 1, length);
}
inline std::string telHex(const ServerCall& c) { return hexOf(telBytes(c)); }
// The request's data after the header, as hex.
inline std::string dataHex(const ServerCall& c) { return hexOf(telBytes(c).substr(4)); }

inline std::string word(unsigned w) { return std::string{static_cast<char>(w >> 8), static_cast<char>(w)}; }
inline std::string header() { return std::string(4, '\0'); }
inline ReplyAnswer valueL(unsigned code, unsigned v) {
  return {0, header() + word(code) + word(v >> 16) + word(v & 0xFFFF)};
}
inline ReplyAnswer valueW(unsigned code, unsigned v) { return {0, header() + word(code) + word(v)}; }
inline ReplyAnswer valueT(unsigned code, const std::string& text) {
  std::string t = text;
  if (t.size() & 1) t.push_back('\0');
  return {0, header() + word(code) + word(static_cast<unsigned>(text.size())) + t};
}
// A negative acknowledgement: return code, refused request's code, debug code.
inline ReplyAnswer nack(unsigned ret, unsigned func, unsigned debug) {
  return {0, header() + word(0x4600) + word(14) + word(0x4101) + word(ret) + word(0x4102) + word(func) +
                 word(0x4103) + word(debug) + word(0x4002)};
}
inline ReplyAnswer failure(LONG result) { return {result, {}}; }

// A log of its own in the test's log folder, at PEDANT level.
class TestLog {
 public:
  explicit TestLog(const std::string& name = "P1") : log_(logFilePath(name)) {
    log_.setLevel(LOG_PEDANT);
    EXPECT_TRUE(log_.start());
  }
  LogThread* get() { return &log_; }
  // Stops the writer and answers what the file holds.
  std::string text() {
    log_.stop();
    std::string t;
    platform::read_whole_file(log_.filePath(), &t);
    return t;
  }
  // How often the file holds `line` as a whole message.
  std::size_t count(const std::string& message) {
    const std::string t = text(), line = "; " + message + "\r\n";
    std::size_t n = 0;
    for (std::size_t at = t.find(line); at != std::string::npos; at = t.find(line, at + 1)) ++n;
    return n;
  }

 private:
  LogThread log_;
};

class DeviceTest : public MonitorRoot {
 protected:
  DeviceTest() {
    platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    setSetting("DeviceOpenDelay", "10");
    setSetting("DeviceOpenTimeout", "50");
  }
  ~DeviceTest() override {
    device_.reset();
    registration_.reset();
    compact_.reset();
    platform::CoUninitialize();
  }
  void setSetting(const char* key, const char* value) {
    platform::WritePrivateProfileStringA("General", key, value, getSettingsFilePath().c_str());
  }
  // A device of the category opened at the fake server; the table's record starts after the open.
  LumoDevice& openDevice(LONG category = 80160, LogThread* logger = nullptr) {
    if (category == 58) {
      if (!compact_)
        compact_ = std::make_unique<FakeServerRegistration<FakeCompactServer>>(CLSID_SlimhostCommunication, &table_);
    } else if (!registration_) {
      registration_ = std::make_unique<FakeServerRegistration<FakeMainServer>>(CLSID_TavoDriverCommunication, &table_);
    }
    device_ = std::make_unique<LumoDevice>(category, logger);
    EXPECT_EQ(device_->openDevice(u"P1"), 0);
    table_.calls.clear();
    return *device_;
  }
  // A device that also holds lock handle 0x1234.
  LumoDevice& lockedDevice(LogThread* logger = nullptr) {
    LumoDevice& d = openDevice(80160, logger);
    table_.replies.push_back(valueL(0xA204, 0x1234));
    EXPECT_EQ(d.reserve(), 0);
    table_.calls.clear();
    return d;
  }
  // The log lines of `step` run on a device opened at the fake server (and holding
  // lock handle 0x1234 when `locked`) with a log of its own; the device is gone after.
  template <class Step>
  std::string logOf(Step step, bool locked = false) {
    TestLog log("step" + std::to_string(++logs_));
    LumoDevice& d = openDevice(80160, log.get());
    if (locked) {
      table_.replies.push_back(valueL(0xA204, 0x1234));
      EXPECT_EQ(d.reserve(), 0);
    }
    table_.calls.clear();
    step(d);
    device_.reset();
    table_.replies.clear();
    return log.text();
  }
  std::vector<ServerCall> requests() { return table_.callsOf("SendRequest"); }
  size_t liveTelegrams() { return TavoTelMgrGet() ? TavoTelMgrGet()->GetCount() : 0; }

  ServerTable table_;
  std::unique_ptr<FakeServerRegistration<FakeMainServer>> registration_;
  std::unique_ptr<FakeServerRegistration<FakeCompactServer>> compact_;
  std::unique_ptr<LumoDevice> device_;
  int logs_ = 0;
};

}  // namespace lumopmon_test
