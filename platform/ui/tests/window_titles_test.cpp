// Published titles: found by the exact title, raised by a request the owner
// takes, gone when withdrawn; an entry whose owner is gone is skipped and cleared.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "platform/ui/window_titles.h"

namespace platform::ui {
namespace {

TEST(WindowTitles, FindRaiseAndWithdraw) {
  TestRoot root;
  TopLevelTitle first, second;
  ASSERT_TRUE(first.publish("Port settings P 1"));
  ASSERT_TRUE(second.publish("Port settings P 2"));
  EXPECT_FALSE(find_window("port settings p 1"));
  EXPECT_FALSE(find_window("Port settings P"));
  auto found = find_window("Port settings P 1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, current_process_id());
  EXPECT_EQ(first.take_raise_requests(), 0);
  ASSERT_TRUE(set_foreground_window(*found));
  EXPECT_TRUE(first.wait_raise_request(5000));
  EXPECT_EQ(second.take_raise_requests(), 0);

  first.withdraw();
  EXPECT_FALSE(find_window("Port settings P 1"));
  EXPECT_FALSE(set_foreground_window(*found));
  // A new title replaces the old one.
  ASSERT_TRUE(second.publish("Other"));
  EXPECT_FALSE(find_window("Port settings P 2"));
  EXPECT_TRUE(find_window("Other"));
}

TEST(WindowTitles, EntryOfAGoneOwnerIsSkippedAndCleared) {
  TestRoot root;
  const std::string dir = machine_root() + "/.platform/windows";
  create_directories(dir);
  ASSERT_TRUE(write_file_atomic(dir + "/99999-0-1", "orvanta-window-99999-0-1\nGone"));
  EXPECT_FALSE(find_window("Gone"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/99999-0-1"));
}

}  // namespace
}  // namespace platform::ui
