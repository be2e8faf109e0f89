// What the card tests share: a fresh machine root, the vendor-library stand-in
// bound once per process, and a simulated card with its firmware.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "card/card_memory.h"
#include "card/vendor_binding.h"
#include "card_firmware.h"
#include "log/service_log.h"
#include "platform/test_root.h"

namespace profibus::testing {

inline void bind_vendor() {
  static const int bound = DprLoadLibrary(PB_VENDOR_LIB);
  ASSERT_EQ(bound, 0);
}

// The service's log file at a level, published for the scope.
class ServiceLog {
 public:
  ServiceLog(const std::string& folder, int level)
      : ServiceLog(folder, [&](const std::string& path) {
          return std::make_unique<DmrServiceLogger>(path, level, 10000000, 1, "", true, true, 0);
        }) {}
  // A logger of the test's own making, on the log file's path.
  template <typename Make>
  ServiceLog(const std::string& folder, Make make) : path_(folder + "/profibus.log"), logger_(make(path_)) {
    EXPECT_TRUE(logger_->Open());
    logger_->SetTag("STA");
    SetServiceLogger(logger_.get());
  }
  ~ServiceLog() { SetServiceLogger(nullptr); }
  ServiceLog(const ServiceLog&) = delete;
  ServiceLog& operator=(const ServiceLog&) = delete;
  const std::string& path() const { return path_; }
  std::string text() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool has(const std::string& line) const { return text().find(line) != std::string::npos; }
  // Waits up to `ms` for `line` to appear in the log.
  bool wait_for(const std::string& line, int ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
      if (has(line)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return has(line);
  }

 private:
  std::string path_;
  std::unique_ptr<DmrServiceLogger> logger_;
};

class SimCard : public ::testing::Test {
 protected:
  void SetUp() override {
    bind_vendor();
    DprResetHostState(kCard);
    pbcard::CardFirmware::Options o;
    o.card = kCard;
    firmware = std::make_unique<pbcard::CardFirmware>(o);
    ASSERT_TRUE(firmware->start());
    ASSERT_EQ(Vendor().init(kCard), 0);
  }
  void TearDown() override {
    firmware->stop();
    DprResetHostState(kCard);
  }
  // The control block word at `off` of the card's memory, host order.
  std::uint16_t word(std::uint32_t off) {
    pbcard::ShmLock lock(firmware->shm());
    const std::uint8_t* m = firmware->shm()->mem;
    return static_cast<std::uint16_t>(m[off] | (m[off + 1] << 8));
  }
  void set_word(std::uint32_t off, std::uint16_t v) {
    pbcard::ShmLock lock(firmware->shm());
    firmware->shm()->mem[off] = static_cast<std::uint8_t>(v);
    firmware->shm()->mem[off + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  // True when the trace holds lines starting with each of `prefixes`, in order.
  static bool in_order(const std::vector<std::string>& trace, const std::vector<std::string>& prefixes) {
    std::size_t at = 0;
    for (const auto& p : prefixes) {
      while (at < trace.size() && trace[at].rfind(p, 0) != 0) ++at;
      if (at == trace.size()) return false;
      ++at;
    }
    return true;
  }

  static constexpr int kCard = 0;
  platform::TestRoot root;
  std::unique_ptr<pbcard::CardFirmware> firmware;
};

}  // namespace profibus::testing
