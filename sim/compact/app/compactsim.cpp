// compactsim: plays the simulated compact 58 printer until it is interrupted, on
// a pseudo-terminal mapped as COM<n> of the machine root (ORVANTA_ROOT) or as a
// USB printer of the compact printer's class under the root's device folder.
//
//   compactsim --com <n> [--epson] [--rate <industrial rate>] [--silent] [--out <folder>]
//   compactsim --usb <name> [--silent] [--out <folder>]
//
// --epson starts it in its Epson mode (silent until its reset sequence); --rate
// is the rate of its industrial mode (115200 unless given); --silent plays a
// printer that is switched off (its line is there, nothing answers); --out names the
// folder where printed labels go (label-000001.png, ...). It prints
// "ready COM<n>" when the line is mapped, "ready <device path>" when the USB
// printer is there, and at its end "labels <count>".
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "compact/compact_printer.h"
#include "compact/compact_serial_line.h"
#include "compact/compact_usb_device.h"
#include "platform/files.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: compactsim --com <n> [--epson] [--rate <rate>] [--silent] [--out <folder>]\n"
               "       compactsim --usb <name> [--silent] [--out <folder>]\n");
  return 2;
}

void WaitForStop() {
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  sim::CompactOptions options;
  long com = 0;
  std::string usbName;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--com" && hasValue) {
      char* end = nullptr;
      com = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || com < 1 || com > 255) return Usage();
    } else if (arg == "--usb" && hasValue) {
      usbName = argv[++i];
    } else if (arg == "--rate" && hasValue) {
      char* end = nullptr;
      const long rate = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || rate <= 0) return Usage();
      options.industrialRate = static_cast<std::uint32_t>(rate);
    } else if (arg == "--silent") {
      options.silent = true;
    } else if (arg == "--epson") {
      options.mode = sim::CompactMode::kEpson;
    } else if (arg == "--out" && hasValue) {
      options.outFolder = argv[++i];
    } else {
      return Usage();
    }
  }
  if ((com == 0) == usbName.empty()) return Usage();
  if (!options.outFolder.empty()) platform::create_directories(options.outFolder);

  sim::CompactPrinter printer(options);
  if (com != 0) {
    sim::CompactSerialLine line(printer);
    std::string error;
    if (!line.Start(static_cast<unsigned>(com), &error)) {
      std::fprintf(stderr, "compactsim: %s\n", error.c_str());
      return 1;
    }
    std::printf("ready COM%ld\n", com);
    std::fflush(stdout);
    WaitForStop();
    line.Stop();
  } else {
    sim::CompactUsbDevice usb(printer);
    if (!usb.Start(usbName)) {
      std::fprintf(stderr, "compactsim: the USB printer %s cannot appear\n", usbName.c_str());
      return 1;
    }
    std::printf("ready %s\n", usb.DevicePath().c_str());
    std::fflush(stdout);
    WaitForStop();
    usb.Stop();
  }
  std::printf("labels %zu\n", printer.Printed().size());
  return 0;
}
