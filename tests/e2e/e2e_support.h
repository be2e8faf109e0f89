// Helpers of the end-to-end tests: the server's configuration files, a loopback
// address of the test process's own, the simulated device on each kind of line,
// started and ready, the linkhost program registered as a local server, and a
// client opening the device through it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "client_process_support.h"
#include "platform/com_runtime.h"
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

// Writes the server's device file with the one device "Lumo1" on `section`.
inline void WriteLumo1DeviceFile(const std::string& section) {
  WriteConfig(kTavoDeviceFileName,
              "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=Linkhost\n"
              "[Lumo1]\n" + section);
}

// One kind of line between the server and lumosim: lumosim's arguments and the
// device section's link keys. The TCP device listens on OwnLoopbackAddress(net).
struct LumosimLine {
  std::string name;
  std::vector<std::string> lumosim;
  std::string section;
};

inline LumosimLine LumosimLineOf(const std::string& kind, unsigned net) {
  if (kind == "tcp") {
    const std::string address = OwnLoopbackAddress(net);
    return {kind, {"--tcp", address}, "typ=5\nid=2\nipAddr=" + address + "\nempfPort=0\nforceOpenDevice=1\n"};
  }
  if (kind == "usb") return {kind, {"--usb", "printer1", "--id", "SIM-USB 0001"}, "typ=9\nid=5\n"};
  return {kind, {"--com", "3"}, "typ=1\nnummer=3\nid=4\n"};
}

// Starts `program` with `args` (its output in `out`, its errors in `out`.err) and
// waits until it reports itself "ready ".
inline void StartReady(platform::Process* process, const std::string& program, const std::vector<std::string>& args,
                       const std::string& out) {
  platform::ProcessOptions options;
  options.stdout_path = out;
  options.stderr_path = out + ".err";
  ASSERT_TRUE(process->start(program, args, options));
  std::string text;
  ASSERT_TRUE(WaitUntil(
      [&] {
        platform::read_whole_file(out, &text);
        return text.find("ready ") != std::string::npos;
      },
      10000))
      << text;
}

// Starts lumosim with `args` (its output in <folder>/lumosim.out) and waits until
// it reports itself ready.
inline void StartLumosim(platform::Process* device, const std::vector<std::string>& args,
                         const std::string& folder) {
  StartReady(device, Program("lumosim"), args, folder + "/lumosim.out");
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

// Creates the server's class, so that the object layer starts the server, and
// opens the device "Lumo1" for the port monitor ("spoolgate").
inline void OpenLumo1(platform::ComPtr<ITavoDriverCommunication>* server, LONG* handle) {
  ASSERT_EQ(platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, server), S_OK);
  LONG state = -1;
  ASSERT_EQ((*server)->Open(platform::Bstr(u"Lumo1").get(), platform::Bstr(u"spoolgate").get(), handle, &state),
            S_OK);
  ASSERT_EQ(state, 0);
}

}  // namespace e2e
