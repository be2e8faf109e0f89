// The simulated Lumo printer (and Mirex labelling machine) behind a device core:
// it answers the printer commands a print job sends, keeps the printer's pixel
// memory, and turns every printed label into a PNG picture. It plugs into the
// core as a request handler (requests it does not know fall through to the
// core's default answers) and as a script handler (its script lines below).
//
// Commands (read = read request, answered with the request's code and a value;
// write = write request, answered with the positive acknowledgement 0x4100
// holding the request's code, or the negative acknowledgement 0x4600
// {0x4101 return code, 0x4102 the request's code, 0x4103 debug code}):
//   PL03  read   status (4 bytes): 0, or 11 while a label waits to be taken
//   XL04  read   lock: a new lock handle, or 0 when the printer is locked already
//   XL05  write  unlock with the lock handle (another handle: return code 161)
//   XL06  write  print one label from the pixel memory (handle checked as XL05)
//   XL07  write  clear the pixel memory (handle checked as XL05)
//   EV18  write  a block of page pixels {EL1C handle, EL10 pixels per row, EW0D
//                resolution, EL1B first row, EW10 compression, ET00 bytes}: lines
//                of pixels per row / 8 bytes, run-length coded (pixel_code.h)
//                when EW10 is not 0, else one after the other. A malformed block is
//                refused whole (return code 1); dots beyond the head's width are
//                cut (debug code 0x4A7D), rows beyond the memory too (0x4A81).
//   GW7F  read/write  printhead type (printhead_types.h); an unknown type is refused
//   EL10  read   the printhead's pixels
//   GW9B, GLC6 and every other 2- or 4-byte setting: written values are kept and
//                read back; the settings block LV01 ... LX02 sets several at once
//   WT0C  the software version (the core answers it; "8.60" unless told)
//   Labelling machine: GW28 (mode), logos EV10 / EV14 EV15 EV16 {EL12 number,
//                EL10 pixels per row, EL11 rows, EW10 compression, ET01 name,
//                ET00 bytes, EW0E piece index}, layout EV00 with its fields EV07,
//                print order PV01 {GL24, GL62 logo numbers, GW17 layout}, labelling
//                position GL14, label state PL12 (0: label applied), readiness GLD7
//                (2: ready for the labelling position).
//
// Printed labels: XL06 prints the memory, the head's width wide and as long as
// the layout length (GLC6, in mm) or, without one, down to the last row written.
// The labelling machine prints a label from its print order's logos placed by
// the layout when it takes the print order, at each PL12 that reads 0 after it,
// and at each labelling position (GL14). With an output folder each label is
// written there as "label-000001.png", "label-000002.png", ... (they sort in print
// order), and every request is recorded, one line each, in "commands.txt" there:
// the code in four hexadecimal digits, its name, a short decoded form and the
// answer, e.g. "A204 XL04 lock -> handle 0x00001001".
//
// Script lines (besides the faults of printer_faults.h, each after "fault"):
// "printhead <type>", "memory-rows <rows>", "prefix-set 0|1", "status <value>",
// "setting <command> <value>".
//
// Threads: every member may be called from any thread; the model locks itself.
// The model must outlive every transport that hands requests to its core.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/device_core.h"
#include "sim/label_png.h"
#include "sim/pixel_memory.h"
#include "sim/printer_faults.h"

namespace sim {

// Return and debug codes of the printer's negative acknowledgements.
inline constexpr std::uint16_t kReturnRefused = 1;         // a request the printer cannot take
inline constexpr std::uint16_t kReturnCannotPrint = 157;
inline constexpr std::uint16_t kReturnNoHandle = 161;
inline constexpr std::uint16_t kReturnNoCommunication = 318;
inline constexpr std::uint16_t kDebugOutsideLabel = 0x4A7D;
inline constexpr std::uint16_t kDebugMemoryTooSmall = 0x4A81;
inline constexpr std::uint32_t kStatusLabelPending = 11;

struct PrinterOptions {
  int printheadType = 4;            // 80 mm at 8 dots per mm: 640 pixels
  std::uint32_t memoryRows = 32000;  // rows the pixel memory holds
  int prefixSet = 1;                // of the run-length code
  std::string version = "8.60";
  std::uint32_t firstLockHandle = 0x1001;  // the handles given out count up from here
  std::string outputFolder;         // "": labels and record kept in memory only (see Labels, Record)
};

class PrinterModel {
 public:
  static constexpr std::size_t kRecordLinesKept = 1000;
  static constexpr std::size_t kLabelFilesKept = 1024;
  // Plugs into `core` and sets its software version.
  explicit PrinterModel(DeviceCore& core, PrinterOptions options = {});
  ~PrinterModel();
  PrinterModel(const PrinterModel&) = delete;
  PrinterModel& operator=(const PrinterModel&) = delete;

  // Makes the folder (with its parents) and writes labels and the record there
  // from now on. False with a reason when it cannot be made.
  bool SetOutputFolder(const std::string& folder, std::string* error);

  // ---- What the printer holds, for tests and the program's report.
  std::uint32_t LockHandle() const;
  PixelMemory Memory() const;
  int LabelsPrinted() const;
  // The pictures of the labels printed while no output folder was set, in
  // order; with a folder they are in its files only.
  std::vector<LabelPicture> Labels() const;
  // The files written, in order: the newest kLabelFilesKept (empty without an
  // output folder).
  std::vector<std::string> LabelFiles() const;
  // The record's lines, in order; with an output folder its last
  // kRecordLinesKept lines (the folder's commands.txt holds all).
  std::vector<std::string> Record() const;
  std::optional<std::uint32_t> Setting(std::uint16_t code) const;

 private:
  struct Exchange;
  struct Logo;
  struct Layout;
  struct State;

  bool Handle(const Bytes& request, std::vector<Bytes>* replies);
  ScriptOutcome Script(const std::string& command, const std::string& argument, std::string* why);
  // Each answers the exchange and gives the record's text.
  std::string Status(Exchange& x);
  std::string Lock(Exchange& x);
  std::string WithHandle(Exchange& x);
  std::string PixelBlock(Exchange& x);
  std::string SettingsBlock(Exchange& x);
  std::string Printhead(Exchange& x);
  std::optional<std::string> Setting(Exchange& x);
  std::string LogoPiece(Exchange& x);
  std::string LayoutList(Exchange& x);
  std::string PrintOrder(Exchange& x);
  std::string MachinePoll(Exchange& x);
  std::string LabellingPosition(Exchange& x);
  // Prints the pixel memory, or the machine's label; the record's text.
  std::string PrintMemory();
  std::string PrintMachineLabel();
  std::string PrintPicture(LabelPicture picture);
  bool SetPrinthead(int type);
  void WriteRecord(const std::string& line);

  DeviceCore& core_;
  mutable std::mutex lock_;
  std::unique_ptr<State> state_;
};

}  // namespace sim
