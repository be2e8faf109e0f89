// A print job of any markup through the port monitor's job handler as the port
// runs it: the parser feeds the handler, which opens the printer (a model behind
// the communication server's class), checks and reserves it, sends its settings,
// builds each page's image from the raster lines, fits, compresses and writes it,
// prints the copies and restores the printer at the document's end, whatever
// the markup holds.
//
// Two ports (a main and a compact printer) keep their device and job handler from
// one job to the next as a port does (the connection re-used, the printer's data
// cached); each job gets a parser of its own.
//
// Input: a byte choosing the printer kind (main or compact) and the size of the
// pieces the job arrives in, then the markup.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "handler/lumo_handler.h"
#include "markup/xml_parser.h"
#include "monitor_device.h"
#include "platform/winspool_types.h"

namespace {

// The spooler's side of a job: no device mode, no forms, the job printing until
// it has been asked for its status 16 times; then it is being deleted, as a
// person deletes a job that asks for more copies than anyone wants.
class QuietSpooler : public JobSpooler {
 public:
  unsigned statusQueries = 0;
  bool jobStatus(std::u16string_view, DWORD, DWORD* status) override {
    *status = ++statusQueries > 16 ? JOB_STATUS_DELETING : 0;
    return true;
  }
  bool jobDevMode(std::u16string_view, DWORD, bool* present, JobDevMode*) override {
    *present = false;
    return true;
  }
  bool form(std::u16string_view, std::u16string_view, JobForm*) override { return false; }
  bool forms(std::u16string_view, std::vector<JobForm>* out) override {
    out->clear();
    return true;
  }
  void cancelPrintJob(std::u16string_view, DWORD, unsigned) override {}
  void writeStatistics(bool, bool, unsigned) override {}
};

struct Port {
  std::unique_ptr<LumoDevice> device;
  std::unique_ptr<LumoHandler> handler;
};

fuzz::MonitorPrinter* g_printer = nullptr;
QuietSpooler g_spooler;
// Made once and never destroyed: the run ends without tearing the printer down.
Port* g_ports = nullptr;
DWORD g_jobId = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_printer = new fuzz::MonitorPrinter;
  // A definition file with a setting, so each job sends its registry commands.
  platform::write_file_atomic(fuzz::MonitorPrinter::DefinitionFilePath(), "GW7F=4\r\n");
  g_ports = new Port[2];
  const LONG categories[] = {80160, 58};
  for (int i = 0; i < 2; ++i) {
    g_ports[i].device = std::make_unique<LumoDevice>(categories[i], nullptr);
    g_ports[i].device->setPrinterDataReader(g_printer);
    g_ports[i].handler = std::make_unique<LumoHandler>(nullptr, &g_spooler);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::size_t piece = 1 + (mode >> 1) * 37;
  const std::string_view markup = in.Rest();
  Port& port = g_ports[mode & 1];
  port.handler->setDevice(port.device.get(), u"Lumo 80", (mode & 1) ? u"P2" : u"P1");
  port.handler->setJobId(++g_jobId);
  g_spooler.statusQueries = 0;
  XMLParser parser;
  parser.setHandler(port.handler.get());
  parser.requestReset();
  for (std::size_t at = 0; at < markup.size();) {
    const std::size_t n = std::min(piece, markup.size() - at);
    std::size_t consumed = 0;
    const int verdict = parser.parse(markup.data() + at, n, &consumed);
    if (verdict == 2) {  // a handler was named: go on with the rest of the piece
      at += consumed;
      continue;
    }
    if (verdict != 0) break;
    at += n;
  }
  g_printer->ClearRecord();
  return 0;
}
