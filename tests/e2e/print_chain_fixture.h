// The whole print chain in a temporary machine root, for the end-to-end tests of
// a label job: the simulated printer (lumosim) on one kind of line, the
// communication server (linkhost, started by the object layer when the monitor
// first asks for it), the spooler daemon (spoold, a service) with the port
// monitor libspoolgate.so and a Lumo printer on its port LUMOTEST, whose driver
// is the driver stand-in with the raster plug-in. Jobs are printed with spoolctl
// as a user would, and what the printer did is read from its command record and
// its pictures.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chain_root.h"
#include "e2e_support.h"
#include "platform/job_devmode.h"
#include "platform/label_bitmap.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/test_root.h"
#include "platform/winspool.h"
#include "sim/label_png.h"
#include "spooler_test_support.h"

namespace e2e {

// One kind of line between the server and the printer.
using PrintLine = LumosimLine;
inline PrintLine PrintLineOf(const std::string& kind) { return LumosimLineOf(kind, 81); }

// The texts of the shipped English language file (monitor texts 120, 121 and 114)
// the tests read back as job statuses.
inline constexpr const char* kMarkupErrorText = "The print job cannot be processed.";
inline constexpr const char* kPrintRefusedText =
    "The printer did not print the label. Does the operating mode match the material loaded?";
inline constexpr const char* kNoAnswerText = "The printer does not answer. Please check the cable and the printer.";

class PrintChain : public ::testing::TestWithParam<std::string>, protected ChainRoot {
 protected:
  static constexpr const char* kPrinter = "Lumo 80";
  static constexpr const char* kPort = "LUMOTEST";

  // (testing::Test has a Run of its own.)
  using ChainRoot::Run;

  void TearDown() override {
    spooler_test::stop_spooler_daemon();
    StopPrinter();
    ::unsetenv("ORVANTA_SPOOL_CHUNK");
    CheckReports();
  }

  // Sets the chain up on `line` with the printer's faults in `script`, a device
  // time-out of `timeoutMs` for the monitor and the daemon's WritePort pieces of
  // `chunk` bytes (0: its default).
  void Start(const PrintLine& line, const std::string& script = "", int timeoutMs = 20000, int chunk = 0) {
    line_ = line;
    if (chunk > 0) ::setenv("ORVANTA_SPOOL_CHUNK", std::to_string(chunk).c_str(), 1);
    InstallFiles();
    if (HasFatalFailure()) return;
    WriteSettings(timeoutMs);
    if (HasFatalFailure()) return;
    StartPrinter(script);
    if (HasFatalFailure()) return;
    RegisterLinkhost(root_.path());
    if (HasFatalFailure()) return;
    ASSERT_EQ(Run("spoold", {"-install"}).exit, 0);
    AddPrinter();
  }

  // The simulated printer, writing its pictures and command record into printed_.
  void StartPrinter(const std::string& script = "") {
    const std::string scriptFile = root_.path() + "/printer.script";
    ASSERT_TRUE(platform::write_file_atomic(scriptFile, script));
    std::vector<std::string> args = line_.lumosim;
    args.insert(args.end(), {"--script", scriptFile, "--out", printed_});
    printer_ = std::make_unique<platform::Process>();
    StartLumosim(printer_.get(), args, root_.path());
  }

  // Switches the printer off (its record stays in printed_).
  void StopPrinter() {
    if (!printer_) return;
    EXPECT_TRUE(printer_->terminate());
    EXPECT_EQ(printer_->wait(10000), WAIT_OBJECT_0);
    printer_.reset();
  }

  spooler_test::ProgramResult Ctl(const std::vector<std::string>& args) { return Run("spoolctl", args); }

  // Prints a file with spoolctl (`render`: through the printer's driver); the
  // job's id, or 0.
  DWORD Print(const std::string& file, bool render = true) {
    std::vector<std::string> args = {"print", "-P", kPrinter};
    if (render) args.push_back("-d");
    args.push_back(file);
    const auto printed = Ctl(args);
    EXPECT_EQ(printed.exit, 0) << printed.err;
    if (printed.out.rfind("job ", 0) != 0) return 0;
    return static_cast<DWORD>(std::stoul(printed.out.substr(4)));
  }

  // What `spoolctl wait` reports of the job: its status texts and its end.
  std::string Wait(DWORD job) { return Ctl({"wait", "-P", kPrinter, std::to_string(job), "-t", "90"}).out; }

  std::string Jobs() { return Ctl({"jobs", "-P", kPrinter}).out; }
  bool PrinterPaused() { return Ctl({"printer", "list"}).out.find("\tpaused\t") != std::string::npos; }

  // The label image as a PNG file in the root.
  std::string WriteImage(const platform::LabelBitmap& image, const std::string& name = "label.png");

  // The request names (XL04, EV18, ...) of the printer's command record, in order.
  std::vector<std::string> RequestNames();
  std::string Record() {
    std::string record;
    platform::read_whole_file(printed_ + "/commands.txt", &record);
    return record;
  }

  // The printed picture `n` (1, 2, ...).
  std::optional<sim::LabelPicture> Picture(int n);

  // The monitor's statistics of the port: [PRINTJOBS] `key`.
  int Statistic(const char* key);

  std::string printed_ = root_.path() + "/printed";  // the printer's --out folder
  PrintLine line_;
  std::unique_ptr<platform::Process> printer_;

 protected:
  // The chain's parts one by one, for tests that install the printer otherwise.
  // InstallFiles: the chain's modules (InstallChainModules) and the monitor's
  // language file.
  void InstallFiles();
  void WriteSettings(int timeoutMs);

 private:
  void AddPrinter();
};

// Copies the port monitor, the raster plug-in, the Lumo description and the
// driver stand-in's renderer into the system folder, where the spooler looks.
void InstallChainModules();

// The picture's dots equal `image` placed at (`left`, 0) on the printhead's width
// and nothing else printed; a message naming the first difference, or "".
std::string ComparePicture(const sim::LabelPicture& picture, const platform::LabelBitmap& image, unsigned left);

// A label of `width` x `height` dots with bars, single dots at its edges and a
// pattern that gives every byte value somewhere.
platform::LabelBitmap TestLabel(unsigned width, unsigned height);

}  // namespace e2e
