// Shared helpers of the proxy back end's tests: a fresh machine root with the
// stand-in server registered (started through activation on first use), the
// object layer joined, and the logger's lines captured.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "kelv/log/debuglogger.h"
#include "outside_server/outside_server.h"
#include "outside_server/simulated_device.h"
#include "platform/apartment.h"
#include "platform/debug_output.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "platform/text.h"

namespace proxytest {

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* log = nsKelvUtilities::CDebugLogger::GetInstance();
    log->SetType(nsKelvUtilities::CDebugLogger::kTypeDebugger);
    log->SetLogLevelValue(0);
    ASSERT_EQ(outside_server::RegisterServer(platform::executable_dir() + "/../bin/outside-commserver"), 0);
    ASSERT_TRUE(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  }
  void TearDown() override {
    platform::CoUninitialize();
    nsKelvUtilities::CDebugLogger::DestroySingleton();
  }

  bool Logged(const std::string& part) const { return capture_.text().find(part) != std::string::npos; }
  std::string Log() const { return capture_.text(); }
  // The calls the server took since the last look.
  std::vector<std::string> Calls() {
    auto calls = outside_server::ReadCallJournal();
    outside_server::ClearCallJournal();
    return calls;
  }

  platform::TestRoot root_;
  platform::ScopedDebugCapture capture_;
};

inline std::string Narrow(const char16_t* text) { return text ? platform::utf16_to_utf8(text) : std::string("<null>"); }

}  // namespace proxytest
