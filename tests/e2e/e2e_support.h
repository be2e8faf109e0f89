// Helpers of the end-to-end tests: the server's configuration files, a loopback
// address of the test process's own, the simulated device started and ready, and
// the linkhost program registered as a local server.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client_process_support.h"
#include "platform/files.h"
#include "platform/process.h"
#include "settings/config_files.h"

namespace e2e {

// Writes a configuration file of the server with CR LF lines.
inline void WriteConfig(const char* fileName, const std::string& text) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const auto path = TavoConfigFilePath(fileName);
  ASSERT_TRUE(path.has_value());
  platform::create_directories(ReplaceFileName(*path, ""));
  ASSERT_TRUE(platform::write_file_atomic(*path, crlf));
}

// A loopback address "127.<net>.x.y" of this process's own, so that parallel runs
// (and the tests that use another net) never meet.
inline std::string OwnLoopbackAddress(unsigned net) {
  const unsigned pid = static_cast<unsigned>(::getpid());
  return "127." + std::to_string(net) + "." + std::to_string((pid >> 8) & 0xFF) + "." +
         std::to_string(1 + pid % 250);
}

// Starts lumosim with `args` (its output in <folder>/lumosim.out) and waits until
// it reports itself ready.
inline void StartLumosim(platform::Process* device, const std::vector<std::string>& args,
                         const std::string& folder) {
  const std::string out = folder + "/lumosim.out";
  platform::ProcessOptions options;
  options.stdout_path = out;
  options.stderr_path = out + ".err";
  ASSERT_TRUE(device->start(Program("lumosim"), args, options));
  std::string text;
  ASSERT_TRUE(WaitUntil(
      [&] {
        platform::read_whole_file(out, &text);
        return text.find("ready ") != std::string::npos;
      },
      10000))
      << text;
}

// Registers the linkhost program as a local server: nobody starts it but the
// object layer.
inline void RegisterLinkhost(const std::string& folder) {
  platform::Process reg;
  platform::ProcessOptions quiet;
  quiet.stdout_path = folder + "/regserver.out";
  ASSERT_TRUE(reg.start(Program("linkhost"), {"-RegServer"}, quiet));
  ASSERT_EQ(reg.wait(60000), WAIT_OBJECT_0);
  ASSERT_EQ(reg.exit_code(), 0u);
}

}  // namespace e2e
