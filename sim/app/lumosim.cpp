// lumosim: plays one simulated device until it is interrupted: on a pseudo-terminal
// mapped as COM<n> of the machine root (ORVANTA_ROOT), on its own loopback address
// for TCP/IP, or as a USB printer under the root's device folder.
//
//   lumosim --com <n> [--role device|modem|scanner|terminal|gauge]
//           [--script <file>] [--out <folder>] [--dial-answer <text>] [--text <text>]
//   lumosim --tcp <127.x.y.z> [--port <p>] [--script <file>] [--out <folder>]
//   lumosim --usb <name> [--id <identification>] [--script <file>] [--out <folder>]
//
// device: the block protocol with the device core and the printer model behind it
// (sim/printer_model.h); modem: the same behind a Hayes modem; scanner, terminal,
// gauge: write --text (with block characters for scanner and terminal) once the line
// is up, and then every time a line "again" is read on standard input. The TCP/IP and
// USB devices are printers too. --out names the folder for the printed labels (PNG)
// and the record of the commands received. Script lines may also be typed on
// standard input while it runs. It prints "ready COM<n>" when the line is mapped,
// "ready <address>" when the TCP/IP device listens, "ready <device path>" when the USB
// printer is there.
#include <csignal>
#include <functional>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "sim/device_core.h"
#include "sim/printer_model.h"
#include "sim/serial_device.h"
#include "sim/tcp_device.h"
#include "sim/usb_device.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: lumosim --com <n> [--role device|modem|scanner|terminal|gauge] [--script <file>]\n"
               "               [--out <folder>] [--dial-answer <text>] [--text <text>]\n"
               "       lumosim --tcp <127.x.y.z> [--port <p>] [--script <file>] [--out <folder>]\n"
               "       lumosim --usb <name> [--id <identification>] [--script <file>] [--out <folder>]\n");
  return 2;
}

void WaitForStop() {
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The report at the end; `printer` is null when the device plays no printer.
int PrintCounters(const sim::DeviceCore& core, const sim::PrinterModel* printer) {
  const auto counters = core.GetCounters();
  std::printf("requests %d replies %d", counters.requests, counters.replies);
  if (printer) std::printf(" labels %d", printer->LabelsPrinted());
  std::printf("\n");
  return 0;
}

// Script lines typed on standard input while the device runs; "again" is for the
// raw-text roles.
void ReadInput(sim::DeviceCore& core, const std::function<void()>& again) {
  std::thread input([&core, again] {
    std::string line;
    while (!g_stop && std::getline(std::cin, line)) {
      if (line == "again") {
        if (again) again();
      } else if (!line.empty()) {
        std::string error;
        if (!core.ApplyScriptLine(line, &error)) std::fprintf(stderr, "lumosim: %s\n", error.c_str());
      }
    }
  });
  input.detach();
}

// The TCP/IP or USB device: up until a stop signal.
int RunNetworkDevice(sim::DeviceCore& core, const sim::PrinterModel& printer, const std::string& tcpAddress, unsigned tcpPort,
                     const std::string& usbName, const std::string& usbId) {
  std::string error;
  if (!tcpAddress.empty()) {
    sim::TcpDeviceOptions options;
    options.address = tcpAddress;
    options.port = static_cast<std::uint16_t>(tcpPort);
    sim::TcpDevice device(core, options);
    if (!device.Start(&error)) {
      std::fprintf(stderr, "lumosim: %s\n", error.c_str());
      return 1;
    }
    std::printf("ready %s\n", tcpAddress.c_str());
    std::fflush(stdout);
    ReadInput(core, nullptr);
    WaitForStop();
    device.Stop();
    return PrintCounters(core, &printer);
  }
  sim::UsbDevice device(core, usbId);
  if (!device.Start(usbName, &error)) {
    std::fprintf(stderr, "lumosim: %s\n", error.c_str());
    return 1;
  }
  std::printf("ready %s\n", device.DevicePath().c_str());
  std::fflush(stdout);
  ReadInput(core, nullptr);
  WaitForStop();
  device.Stop();
  return PrintCounters(core, &printer);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned com = 0;
  std::string role = "device";
  std::string script;
  std::string text;
  sim::ModemOptions modem;
  std::string tcpAddress;
  unsigned tcpPort = 1045;
  std::string usbName;
  std::string usbId = "LUMO SIM";
  std::string outputFolder;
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
    } else if (arg == "--out") {
      outputFolder = value;
    } else if (arg == "--dial-answer") {
      modem.dialAnswer = value;
    } else if (arg == "--text") {
      text = value;
    } else if (arg == "--tcp") {
      tcpAddress = value;
    } else if (arg == "--port") {
      tcpPort = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (arg == "--usb") {
      usbName = value;
    } else if (arg == "--id") {
      usbId = value;
    } else {
      return Usage();
    }
  }
  const int transports = (com != 0) + !tcpAddress.empty() + !usbName.empty();
  if (transports != 1 || com > 255 || tcpPort < 1 || tcpPort > 65535) return Usage();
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
  if ((!tcpAddress.empty() || !usbName.empty()) && lineRole != sim::LineRole::kDevice) return Usage();
  sim::DeviceCore core;
  std::string error;
  std::unique_ptr<sim::PrinterModel> printer;
  if (lineRole != sim::LineRole::kRawText) {
    printer = std::make_unique<sim::PrinterModel>(core);
    if (!outputFolder.empty() && !printer->SetOutputFolder(outputFolder, &error)) {
      std::fprintf(stderr, "lumosim: %s\n", error.c_str());
      return 1;
    }
  }
  if (!script.empty() && !core.LoadScript(script, &error)) {
    std::fprintf(stderr, "lumosim: %s\n", error.c_str());
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!tcpAddress.empty() || !usbName.empty()) return RunNetworkDevice(core, *printer, tcpAddress, tcpPort, usbName, usbId);
  sim::SerialDevice device(core, lineRole, {}, modem);
  if (!device.Start(com, &error)) {
    std::fprintf(stderr, "lumosim: %s\n", error.c_str());
    return 1;
  }
  std::printf("ready %s\n", device.ComName().c_str());
  std::fflush(stdout);
  const auto writeText = [&] {
    if (text.empty()) return;
    device.WriteRaw(frame.empty() ? text : frame.substr(0, 1) + text + frame.substr(1));
  };
  if (lineRole == sim::LineRole::kRawText) writeText();
  ReadInput(core, writeText);
  WaitForStop();
  device.Stop();
  return PrintCounters(core, printer.get());
}
