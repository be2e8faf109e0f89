// A fresh machine root for one test with the monitor's path caches emptied before
// and after, so each test sees a new installation.
#pragma once
#include <gtest/gtest.h>

#include "platform/test_root.h"
#include "settings/monitor_paths.h"

namespace lumopmon_test {

class MonitorRoot : public ::testing::Test {
 protected:
  MonitorRoot() { resetPathCaches(); }
  ~MonitorRoot() override { resetPathCaches(); }
  platform::TestRoot root_;
};

}  // namespace lumopmon_test
