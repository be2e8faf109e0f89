// Tests of the USB device-interface layer: the search by class, pipes that keep
// transfer boundaries, control codes carried to the device, cancellable reads and
// a device that goes away.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/test_root.h"
#include "platform/usb.h"
#include "testkit/wait.h"

using namespace platform;

namespace {

// Runs client pipes against an in-process device under a test root and checks both sides of the
// exchange. The fixture supplies the root, a handler that records what arrives and a device that
// reports to it. Most tests start the device, open pipes by its device path, then compare the
// recorded transfers and control calls, or the bytes and error codes a client gets. Transfers
// towards the device arrive asynchronously, so tests wait for the expected count before they look
// at the record.
const Guid kClass = *guid_from_string("{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}");
const Guid kOtherClass = *guid_from_string("{B049BBE6-23FF-4510-947C-893A3AAFF13A}");

// A device that records what it gets and refuses the control codes it is told to.
struct RecordingDevice : UsbDeviceInterface::Handler {
  // Guards the records, since the callbacks and the waiting test can run on different threads.
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<std::string, std::string>> messages;  // pipe, transfer
  std::vector<std::tuple<std::string, DWORD, std::string>> controls;
  // Compared for equality, so while it is 0 the nonzero codes sent by these tests are accepted.
  DWORD refuse_code = 0;

  void on_message(const std::string& pipe, std::string_view message) override {
    std::lock_guard g(lock);
    messages.emplace_back(pipe, std::string(message));
    changed.notify_all();
  }
  DWORD on_control(const std::string& pipe, DWORD code, std::string_view input) override {
    std::lock_guard g(lock);
    controls.emplace_back(pipe, code, std::string(input));
    // The returned number travels back as the answer to UsbPipe::control, where a nonzero one
    // becomes the last error.
    return code == refuse_code ? ERROR_GEN_FAILURE : 0;
  }
  bool WaitMessages(size_t n) {
    std::unique_lock g(lock);
    // The predicate also counts messages that came before the wait began. After 5 seconds the
    // result is false, so a lost transfer fails the test instead of hanging it.
    return changed.wait_for(g, std::chrono::seconds(5), [&] { return messages.size() >= n; });
  }
};

class UsbTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order: the device goes first, then the handler it calls, and
  // the root last.
  TestRoot root_;
  RecordingDevice handler_;
  UsbDeviceInterface device_;

  void StartDevice(DWORD max_transfer = 0) {
    // A failed ASSERT leaves this helper only, and the calling test carries on after it.
    ASSERT_TRUE(device_.start(kClass, "printer-1", {"PIPE0", "PIPE1"}, &handler_, max_transfer));
  }
};

TEST_F(UsbTest, InterfacesOfAClassAreFoundInNameOrderWhileTheyRun) {
  EXPECT_EQ(enumerate_device_interfaces(kClass), std::vector<std::string>{});  // no folder yet
  // Declared before the devices, so the handlers outlive them when the test ends.
  RecordingDevice h2, h3;
  UsbDeviceInterface b, a, other;
  // b starts before a, so the expected list below shows sorting and not the order of starting.
  ASSERT_TRUE(b.start(kClass, "b-printer", {"PIPE0"}, &h2));
  ASSERT_TRUE(a.start(kClass, "a-printer", {"PIPE0"}, &h3));
  ASSERT_TRUE(other.start(kOtherClass, "compact", {"LUMO58"}, &h3));
  EXPECT_FALSE(UsbDeviceInterface().start(kClass, "a-printer", {"PIPE0"}, &h3));  // taken

  const auto found = enumerate_device_interfaces(kClass);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (std::vector<std::string>{"\\\\?\\usb#a-printer#{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}",
                                              "\\\\?\\usb#b-printer#{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}"}));
  a.stop();
  EXPECT_EQ(enumerate_device_interfaces(kClass)->size(), 1u);
  EXPECT_EQ(enumerate_device_interfaces(kOtherClass)->size(), 1u);
}

TEST_F(UsbTest, AClassPathThatIsNoFolderCannotBeListed) {
  std::filesystem::create_directories(machine_root() + "/dev/usb");
  // With a plain file in the folder's place, stat succeeds and the directory test is what fails; a
  // missing path would give an empty list instead.
  ASSERT_TRUE(write_file_atomic(usb_class_folder(kClass), "x"));
  EXPECT_FALSE(enumerate_device_interfaces(kClass));
}

TEST_F(UsbTest, DevicePathsMapOntoTheClassFolder) {
  const std::string folder = usb_class_folder(kClass);
  struct Case {
    std::string path;
    std::optional<std::string> native;
  } cases[] = {
      {"\\\\?\\usb#p1#{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}", folder + "/p1"},
      {"\\\\.\\USB#p1#{edb9a4f6-8262-4221-b88c-bc3d1ababaee}\\PIPE1", folder + "/p1/PIPE1"},
      {"\\\\?\\usb#p1#{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}/PIPE0", folder + "/p1/PIPE0"},
      {"\\\\?\\usb#..#{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}", std::nullopt},
      {"\\\\?\\usb#p1#{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}\\..\\..\\x", std::nullopt},
      {"\\\\?\\usb#p1#nota-guid", std::nullopt},
      {"C:\\usb#p1#{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}", std::nullopt},
  };
  // The second case has USB in capitals and the GUID in small letters, yet expects the same
  // folder: the parsed GUID is written out again in one spelling.
  for (const auto& c : cases) EXPECT_EQ(usb_native_path(c.path), c.native) << c.path;
}

TEST_F(UsbTest, PipesKeepTransferBoundariesBothWays) {
  StartDevice();
  UsbPipe out, in;
  ASSERT_TRUE(out.open(device_.device_path() + "\\PIPE1"));
  ASSERT_TRUE(in.open(device_.device_path() + "\\PIPE0"));
  DWORD written = 0;
  ASSERT_TRUE(out.write("first", 5, &written));
  EXPECT_EQ(written, 5u);
  ASSERT_TRUE(out.write("second!", 7, &written));
  // Both transfers must be recorded before the vector is indexed, as a successful write does not
  // mean the handler has run.
  ASSERT_TRUE(handler_.WaitMessages(2));
  EXPECT_EQ(handler_.messages[0], (std::pair<std::string, std::string>{"PIPE1", "first"}));
  EXPECT_EQ(handler_.messages[1], (std::pair<std::string, std::string>{"PIPE1", "second!"}));

  // Both are sent before the first read, so a stream would join them; the read must return "abc"
  // alone though the buffer has room for more.
  ASSERT_TRUE(device_.send("PIPE0", "abc"));
  ASSERT_TRUE(device_.send("PIPE0", "defgh"));
  char buffer[16];
  DWORD got = 0;
  ASSERT_TRUE(in.read(buffer, sizeof buffer, &got, 5000));
  EXPECT_EQ(std::string(buffer, got), "abc");
  // A transfer larger than the buffer is cut, and the rest of it is gone.
  EXPECT_FALSE(in.read(buffer, 2, &got, 5000));
  EXPECT_EQ(last_error(), ERROR_MORE_DATA);
  EXPECT_EQ(std::string(buffer, got), "de");
  // The remaining "fgh" must not turn up as a transfer of its own, so this read finds nothing and
  // times out after 50 ms.
  EXPECT_FALSE(in.read(buffer, sizeof buffer, &got, 50));
  EXPECT_EQ(last_error(), ERROR_TIMEOUT);
  EXPECT_EQ(got, 0u);
}

TEST_F(UsbTest, ControlCodesReachTheDeviceWithPipeAndInput) {
  StartDevice();
  UsbPipe out;
  ASSERT_TRUE(out.open(device_.device_path() + "\\PIPE1"));
  const DWORD zero = 0;
  EXPECT_TRUE(out.control(0x0022000C, nullptr, 0));
  EXPECT_TRUE(out.control(0x00220008, &zero, sizeof zero));
  // Can be set without the lock because control() returns after the device's answer, so no control
  // call is under way here.
  handler_.refuse_code = 0x00220004;
  EXPECT_FALSE(out.control(0x00220004, nullptr, 0));
  EXPECT_EQ(last_error(), ERROR_GEN_FAILURE);
  ASSERT_EQ(handler_.controls.size(), 3u);
  EXPECT_EQ(handler_.controls[0], std::make_tuple(std::string("PIPE1"), DWORD(0x0022000C), std::string()));
  // The length is given explicitly because the input is four zero bytes, which a plain C string
  // would reduce to nothing.
  EXPECT_EQ(handler_.controls[1], std::make_tuple(std::string("PIPE1"), DWORD(0x00220008), std::string(4, '\0')));
}

TEST_F(UsbTest, CancelEndsABlockedReadAndLaterOnesUntilReset) {
  StartDevice();
  UsbPipe in;
  ASSERT_TRUE(in.open(device_.device_path() + "\\PIPE0"));
  DWORD error = 0;
  std::atomic<pid_t> reading{0};
  std::thread reader([&] {
    // Publishes the thread's id so the test can see when it blocks. Cancelling earlier could meet
    // the check at the top of read() instead of waking a waiting one.
    reading = testkit::CurrentThreadId();
    char b[8];
    DWORD got;
    if (!in.read(b, sizeof b, &got)) error = last_error();
  });
  EXPECT_TRUE(testkit::WaitUntil([&] { return reading != 0 && testkit::ThreadIsBlocked(reading); }));
  in.cancel();
  reader.join();  // a read that did not wake would hang the test here
  EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
  char b[8];
  DWORD got;
  // The data is there before the next read, which must still fail because the cancel is tested
  // before recv. The packet stays queued, and the read after the reset gets it.
  ASSERT_TRUE(device_.send("PIPE0", "x"));
  EXPECT_FALSE(in.read(b, sizeof b, &got, 1000));
  in.reset_cancel();
  EXPECT_TRUE(in.read(b, sizeof b, &got, 5000));
}

TEST_F(UsbTest, APipeOpenTwiceIsAnsweredOnItsOldestOpen) {
  ASSERT_TRUE(device_.start(kOtherClass, "compact", {"LUMO58"}, &handler_));
  // A device may not list the same pipe name twice.
  EXPECT_FALSE(UsbDeviceInterface().start(kClass, "twice", {"PIPE0", "PIPE0"}, &handler_));
  UsbPipe first, second;
  ASSERT_TRUE(first.open(device_.device_path() + "\\LUMO58"));
  ASSERT_TRUE(second.open(device_.device_path() + "\\LUMO58"));
  // Control calls work through the newer open too, even while data from the device goes to the
  // older one.
  EXPECT_TRUE(second.control(0x0022000C, nullptr, 0));
  char b[8];
  DWORD got = 0;
  ASSERT_TRUE(device_.send("LUMO58", "one"));
  ASSERT_TRUE(first.read(b, sizeof b, &got, 5000));
  EXPECT_EQ(std::string(b, got), "one");
  // Closing the first open makes the second the oldest, so the next transfer has to reach it.
  first.close();
  ASSERT_TRUE(device_.send("LUMO58", "two"));
  ASSERT_TRUE(second.read(b, sizeof b, &got, 5000));
  EXPECT_EQ(std::string(b, got), "two");
}

TEST_F(UsbTest, ADeviceTakesAtMostItsMaximumTransfer) {
  StartDevice(8);
  UsbPipe out;
  ASSERT_TRUE(out.open(device_.device_path() + "\\PIPE1"));
  DWORD written = 0;
  ASSERT_TRUE(out.write("0123456789", 10, &written));
  // The limit of 8 cuts the 10 bytes on the client's side, and the last two are not sent later.
  EXPECT_EQ(written, 8u);
  ASSERT_TRUE(handler_.WaitMessages(1));
  EXPECT_EQ(handler_.messages[0].second, "01234567");
}

TEST_F(UsbTest, MissingDevicesAndPipesAndADeviceThatGoes) {
  UsbPipe p;
  // No socket exists under this name, so open fails before it tries to connect.
  EXPECT_FALSE(p.open(usb_device_path(kClass, "none") + "\\PIPE0"));
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);
  StartDevice();
  EXPECT_FALSE(p.open(device_.device_path() + "\\PIPE7"));
  EXPECT_EQ(last_error(), ERROR_FILE_NOT_FOUND);
  // This socket does exist while the device runs, so the refusal comes from the comparison with
  // the control socket's name.
  EXPECT_FALSE(p.open(device_.device_path() + "\\.control"));
  ASSERT_TRUE(p.open(device_.device_path() + "\\PIPE0"));
  // The client's descriptor stays open after this, so the failures below come from the lost device
  // and not from the closed-handle check.
  device_.stop();
  char b[4];
  DWORD got;
  EXPECT_FALSE(p.read(b, sizeof b, &got, 5000));
  EXPECT_EQ(last_error(), ERROR_GEN_FAILURE);
  EXPECT_FALSE(p.control(0x0022000C, nullptr, 0));
}

TEST_F(UsbTest, ADeepRootStillReachesItsSockets) {
  // The two folder names and their slashes add 122 characters, more than the 108 bytes of sun_path
  // on Linux, so connecting has to go through the folder's descriptor.
  const std::string deep = root_.path() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  std::filesystem::create_directories(deep);
  set_machine_root(deep);
  StartDevice();
  UsbPipe out;
  ASSERT_TRUE(out.open(device_.device_path() + "\\PIPE1"));
  DWORD written = 0;
  ASSERT_TRUE(out.write("x", 1, &written));
  EXPECT_TRUE(out.control(0x0022000C, nullptr, 0));
  ASSERT_TRUE(handler_.WaitMessages(1));
  // Stopped while the deep root is still set, because the path functions ask for machine_root() at
  // each call.
  device_.stop();
  set_machine_root(root_.path());
}

}  // namespace
