// lumosim: plays one simulated device on a pseudo-terminal mapped as COM<n> of
// the machine root (ORVANTA_ROOT), until it is interrupted.
//
//   lumosim --com <n> [--role device|modem|scanner|terminal|gauge]
//           [--script <file>] [--dial-answer <text>] [--text <text>]
//
// device: the block protocol with the device core; modem: the same behind a Hayes
// modem; scanner, terminal, gauge: write --text (with block characters for scanner
// and terminal) once the line is up, and then every time a line "again" is read on
// standard input. It prints "ready COM<n>" when the line is mapped.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "sim/device_core.h"
#include "sim/serial_device.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: lumosim --com <n> [--role device|modem|scanner|terminal|gauge] [--script <file>]\n"
               "               [--dial-answer <text>] [--text <text>]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned com = 0;
  std::string role = "device";
  std::string script;
  std::string text;
  sim::ModemOptions modem;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (arg == "--com") {
      com = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (arg == "--role") {
      role = value;
    } else if (arg == "--script") {
      script = value;
    } else if (arg == "--dial-answer") {
      modem.dialAnswer = value;
    } else if (arg == "--text") {
      text = value;
    } else {
      return Usage();
    }
  }
  if (com < 1 || com > 255) return Usage();
  sim::LineRole lineRole = sim::LineRole::kDevice;
  std::string frame;  // block characters around raw text
  if (role == "modem") {
    lineRole = sim::LineRole::kModem;
  } else if (role == "scanner" || role == "terminal") {
    lineRole = sim::LineRole::kRawText;
    frame = "\x01\x03";
  } else if (role == "gauge") {
    lineRole = sim::LineRole::kRawText;
  } else if (role != "device") {
    return Usage();
  }
  sim::DeviceCore core;
  std::string error;
  if (!script.empty() && !core.LoadScript(script, &error)) {
    std::fprintf(stderr, "lumosim: %s\n", error.c_str());
    return 1;
  }
  sim::SerialDevice device(core, lineRole, {}, modem);
  if (!device.Start(com, &error)) {
    std::fprintf(stderr, "lumosim: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  std::printf("ready %s\n", device.ComName().c_str());
  std::fflush(stdout);
  const auto writeText = [&] {
    if (text.empty()) return;
    device.WriteRaw(frame.empty() ? text : frame.substr(0, 1) + text + frame.substr(1));
  };
  if (lineRole == sim::LineRole::kRawText) writeText();
  std::thread input([&] {
    std::string line;
    while (!g_stop && std::getline(std::cin, line)) {
      if (line == "again") writeText();
      else if (!line.empty()) core.ApplyScriptLine(line, nullptr);
    }
  });
  input.detach();
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  device.Stop();
  const auto counters = core.GetCounters();
  std::printf("requests %d replies %d\n", counters.requests, counters.replies);
  return 0;
}
