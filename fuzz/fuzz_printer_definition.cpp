// A printer definition file of any bytes as the port monitor reads it at a job's
// start: its encoding and lines, the labelling-machine switches, and the settings
// sent to the printer as registry commands, in one block and one by one.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "device/printer_definition_file.h"
#include "monitor_device.h"

namespace {

fuzz::MonitorPrinter* g_printer = nullptr;
LumoDevice* g_device = nullptr;
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_printer = new fuzz::MonitorPrinter;
  g_path = fuzz::MonitorPrinter::DefinitionFilePath();
  // One device opened for the run, as a port keeps its connection between jobs.
  g_device = new LumoDevice(80160, nullptr);
  if (g_device->openDevice(u"P1") != 0) abort();
  g_device->setPrinterDataReader(g_printer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  if (const auto lines = definitionFileLines(content)) {
    for (const std::u16string& line : *lines) {
      if (line.size() > 259 || line.find(u'\n') != std::u16string::npos) abort();
      std::u16string_view key, value;
      if (splitDefinitionLine(line, &key, &value) && (key.empty() || key.size() + value.size() + 1 > line.size())) {
        abort();
      }
    }
  }
  if (!platform::write_file_atomic(g_path, content)) return 0;
  g_device->readConfAutomatenablauf(u"Lumo 80");
  if (g_device->SendRegistryCommands(u"Lumo 80", 1) != 0) g_device->SendRegistryCommands(u"Lumo 80", 0);
  g_printer->ClearRecord();
  return 0;
}
