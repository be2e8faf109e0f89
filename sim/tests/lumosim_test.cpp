// The lumosim program's TCP/IP and USB forms and its refusal of bad arguments.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/test_root.h"
#include "platform/usb.h"
#include "sim/usb_device.h"

namespace {

// Runs the built lumosim program as a child process and checks it from outside, by exit codes,
// output files, a socket and the list of USB interfaces. The program is found relative to the
// test's own executable. StartReady holds a test back until the ready line is out, after which the
// device can be reached. Each test has its own root for output files and, where the program keeps
// running, terminates it and waits for its end.
std::string Lumosim() { return platform::executable_dir() + "/../bin/lumosim"; }

// Starts lumosim with `args` and waits until it prints its ready line.
bool StartReady(platform::Process& program, const platform::TestRoot& root, const std::vector<std::string>& args,
                std::string* ready) {
  const std::string out = root.path() + "/lumosim.out";
  platform::ProcessOptions options;
  options.stdout_path = out;
  options.stderr_path = out + ".err";
  if (!program.start(Lumosim(), args, options)) return false;
  // At most 400 waits of 25 ms, about 10 seconds. The read's result is not checked, since an
  // absent or empty file just means another round.
  for (int i = 0; i < 400; ++i) {
    std::string text;
    platform::read_whole_file(out, &text);
    // Waiting for the line's end keeps a half-written ready line from being taken.
    if (text.find('\n') != std::string::npos) {
      *ready = text.substr(0, text.find('\n'));
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

TEST(LumosimProgram, BadArgumentsAreRefusedWithUsage) {
  platform::TestRoot root;
  const std::vector<std::vector<std::string>> cases = {
      {},                                  // no transport
      {"--com", "3", "--usb", "x"},        // two transports
      {"--com", "300"},                    // port number out of range
      {"--tcp", "127.0.0.5", "--port", "70000"},
      {"--role"},                          // option without value
  };
  for (const auto& args : cases) {
    platform::Process p;
    platform::ProcessOptions quiet;
    quiet.stderr_path = root.path() + "/err";
    ASSERT_TRUE(p.start(Lumosim(), args, quiet));
    ASSERT_EQ(p.wait(10000), WAIT_OBJECT_0);
    // Exit code 2 stands for wrong arguments. The empty case has no first argument to show in the
    // message.
    EXPECT_EQ(p.exit_code(), 2u) << (args.empty() ? "" : args[0]);
  }
  platform::Process remote;
  platform::ProcessOptions quiet;
  quiet.stderr_path = root.path() + "/err";
  // This address is well formed, so it passes as an argument and fails later, with exit code 1
  // instead of 2.
  ASSERT_TRUE(remote.start(Lumosim(), {"--tcp", "192.0.2.1"}, quiet));
  ASSERT_EQ(remote.wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(remote.exit_code(), 1u);  // only loopback addresses are played
}

TEST(LumosimProgram, TcpDeviceAnswersAnInfoBlock) {
  platform::TestRoot root;
  // An address and port of this test process's own, so parallel runs never meet.
  const unsigned pid = static_cast<unsigned>(getpid());
  const std::string address = "127.77." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(1 + pid % 250);
  const std::string port = std::to_string(20000 + pid % 20000);
  platform::Process program;
  std::string ready;
  ASSERT_TRUE(StartReady(program, root, {"--tcp", address, "--port", port}, &ready));
  EXPECT_EQ(ready, "ready " + address);

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(port)));
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // The info block names a receive port nobody listens on: the answer still comes.
  std::string info = "ORVANTA_TCP_INFO";
  // The explicit length is needed because the bytes begin with a zero, at which a plain C string
  // would end.
  info += std::string("\x00\x01\x01\x00\x01\x00\x23\x40", 8);
  // MSG_NOSIGNAL turns a connection closed by the program into a failed send instead of a signal
  // that ends the test process.
  ASSERT_EQ(::send(fd, info.data(), info.size(), MSG_NOSIGNAL), static_cast<ssize_t>(info.size()));
  char answer[10] = {};
  size_t got = 0;
  // Limits each receive to 5 seconds, so a missing answer fails the test instead of hanging it.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  // TCP may deliver the ten bytes of the answer in pieces. A close, error or timeout ends the
  // loop, and the comparison then shows what had arrived.
  while (got < sizeof answer) {
    ssize_t n = ::recv(fd, answer + got, sizeof answer - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  EXPECT_EQ(std::string(answer, got), "ORVANTA_OK");
  ASSERT_TRUE(program.terminate());
  EXPECT_EQ(program.wait(10000), WAIT_OBJECT_0);
  // Termination is an orderly end for the program, hence exit code 0.
  EXPECT_EQ(program.exit_code(), 0u);
}

TEST(LumosimProgram, UsbPrinterAppearsWhileItRuns) {
  platform::TestRoot root;
  platform::Process program;
  std::string ready;
  ASSERT_TRUE(StartReady(program, root, {"--usb", "printer7", "--id", "LUMO 160 SN7"}, &ready));
  EXPECT_NE(ready.find("usb#printer7#"), std::string::npos) << ready;
  // What follows "ready " is the interface path, which must equal the one the system lists.
  const std::string path = ready.substr(std::string("ready ").size());
  auto present = platform::enumerate_device_interfaces(sim::PrinterUsbClass());
  ASSERT_TRUE(present.has_value());
  // Exactly one is expected, so no other device of this class may be present during the test.
  ASSERT_EQ(present->size(), 1u);
  EXPECT_EQ((*present)[0], path);
  ASSERT_TRUE(program.terminate());
  EXPECT_EQ(program.wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(program.exit_code(), 0u);
  auto after = platform::enumerate_device_interfaces(sim::PrinterUsbClass());
  // No value and an empty list both count as the device being gone.
  EXPECT_TRUE(!after.has_value() || after->empty());
}

TEST(LumosimProgram, ScriptLinesOnStandardInputReachTheNetworkPrinterToo) {
  platform::TestRoot root;
  const std::string input = root.path() + "/input";
  // One good line and one bad one: the complaint about the second proves that standard input is
  // read.
  ASSERT_TRUE(platform::write_file_atomic(input, "fault pending 2\nfault melt\n"));
  const std::string out = root.path() + "/lumosim.out";
  platform::ProcessOptions options;
  options.stdin_path = input;
  options.stdout_path = out;
  options.stderr_path = out + ".err";
  platform::Process program;
  ASSERT_TRUE(program.start(Lumosim(), {"--usb", "printer3", "--out", root.path() + "/labels"}, options));
  std::string errors;
  for (int i = 0; i < 400 && errors.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    platform::read_whole_file(out + ".err", &errors);
  }
  // Comparing the whole text also shows that the first line was accepted without complaint.
  EXPECT_EQ(errors, "lumosim: unknown fault: fault melt\n");
  std::string record;
  EXPECT_TRUE(platform::read_whole_file(root.path() + "/labels/commands.txt", &record)) << "made with the folder";
  ASSERT_TRUE(program.terminate());
  EXPECT_EQ(program.wait(10000), WAIT_OBJECT_0);
  std::string report;
  // Read after the program has ended, so its output is complete.
  platform::read_whole_file(out, &report);
  EXPECT_NE(report.find("labels 0"), std::string::npos) << report;

  // An output folder that cannot be made ends the program at once.
  ASSERT_TRUE(platform::write_file_atomic(root.path() + "/file", "x"));
  platform::Process refused;
  // A folder cannot be made below a regular file, which makes this fail whatever the user's
  // rights.
  ASSERT_TRUE(refused.start(Lumosim(), {"--usb", "printer4", "--out", root.path() + "/file/labels"}, options));
  ASSERT_EQ(refused.wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(refused.exit_code(), 1u);
}

}  // namespace
