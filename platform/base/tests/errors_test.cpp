/*
 * Checks that the last-error number is kept apart for each thread, that errno values translate to
 * Win32 numbers, and that known numbers have a text.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/errors.h"

using namespace platform;

TEST(LastError, IsKeptPerThread) {
  set_last_error(ERROR_ACCESS_DENIED);
  DWORD other = 0;
  std::thread t([&] {
    set_last_error(ERROR_FILE_NOT_FOUND);
    other = last_error();
  });
  // Joining first means the other thread has stored its own number before this thread's number is
  // read again.
  t.join();
  EXPECT_EQ(other, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(last_error(), ERROR_ACCESS_DENIED);
}

TEST(LastError, ErrnoMapsToNearestWin32Number) {
  EXPECT_EQ(win32_from_errno(ENOENT), 2u);
  EXPECT_EQ(win32_from_errno(EACCES), 5u);
  EXPECT_EQ(win32_from_errno(EEXIST), 183u);
  EXPECT_EQ(set_last_error_from_errno(EINVAL), 87u);
  EXPECT_EQ(last_error(), 87u);
}

TEST(ErrorText, KnownNumbersHaveTextOthersNone) {
  EXPECT_EQ(error_text(ERROR_ACCESS_DENIED), "Access is denied.");
  EXPECT_EQ(error_text(WAIT_TIMEOUT), "The wait operation timed out.");
  EXPECT_EQ(error_text(123456), "");
}
