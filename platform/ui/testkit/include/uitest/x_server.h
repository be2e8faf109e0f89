// The window tests' private X server: Xvfb on the first free display number,
// started at the first call and kept until the test program ends (the toolkit
// cannot move to another display once it opened one), with DISPLAY pointed at it.
// The library also holds the leak suppressions for the toolkit's caches.
//
//   void SetUp() override {
//     UITEST_NEED_X_SERVER();  // skips without Xvfb, fails when it cannot start
//     ...
//   }
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace uitest {

struct XServer {
  bool running = false;
  bool missing = false;  // no Xvfb binary: the window tests skip
  std::string error;     // why it does not run otherwise
  std::string display;
};

const XServer& x_server();

}  // namespace uitest

#define UITEST_NEED_X_SERVER()                                          \
  do {                                                                  \
    const ::uitest::XServer& uitest_x = ::uitest::x_server();           \
    if (uitest_x.missing) GTEST_SKIP() << "Xvfb is not installed";      \
    ASSERT_TRUE(uitest_x.running) << uitest_x.error;                    \
  } while (0)
