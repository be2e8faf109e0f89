// A label printed from an image on a printer of the compact category, through the
// whole chain: spoolctl hands the image to the driver stand-in, which renders it
// through the raster plug-in into a job for the spooler daemon; the daemon drives
// the job through the port monitor libspoolgate.so, which sends it through the
// compact-printer server slimhost (started by the object layer) to the simulated
// compact printer (compactsim), on a serial line and over USB; the printer prints
// it as a picture. Two set-ups: a bare printer (no settings file, no identity: the
// monitor sends the page's lines uncoded, and this label's blank top lines are
// never sent) and the printer as the main job sets it up (the applet's settings
// file and the identity: the page goes out in the run-length code), printing the
// main job's sample label.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "print_chain_fixture.h"
#include "settings/monitor_paths.h"

namespace e2e {
namespace {

constexpr const char* kCompactPrinter = "Lumo 58";
constexpr const char* kCompactPort = "C58";

struct ChainRun {
  const char* line;  // serial or usb
  bool mainJob;      // set up as the main job sets it up, printing its sample label
};

void PrintTo(const ChainRun& run, std::ostream* os) { *os << run.line << (run.mainJob ? ", main job" : ", bare"); }

class CompactChain : public ::testing::TestWithParam<ChainRun>, protected ChainRoot {
 protected:
  // (testing::Test has a Run of its own.)
  using ChainRoot::Run;

  void TearDown() override {
    spooler_test::stop_spooler_daemon();
    if (printer_) {
      EXPECT_TRUE(printer_->terminate());
      EXPECT_EQ(printer_->wait(10000), WAIT_OBJECT_0);
    }
    CheckReports();
  }

  std::string Failed(const spooler_test::ProgramResult& r) { return r.exit == 0 ? std::string() : r.out + r.err; }

  // The compact printer's device file (the server's device and the monitor's
  // port in one section), the monitor's settings and the log folder.
  void WriteSettings(const std::string& section) {
    WriteConfig("CorvelDrvDev58.ini", "[DEBUG]\nLogError=1\nDebugLevel=1\n[" + std::string(kCompactPort) + "]\n" +
                                          section);
    if (HasFatalFailure()) return;
    const std::string settings = getSettingsFilePath();
    ASSERT_TRUE(platform::WritePrivateProfileStringA("General", "CleanUpAfterSeconds", "0", settings.c_str()));
    platform::create_directories(GetLogFolder());
  }

  void StartPrinter(const std::vector<std::string>& line) {
    std::vector<std::string> args = line;
    args.insert(args.end(), {"--out", printed_});
    printer_ = std::make_unique<platform::Process>();
    StartReady(printer_.get(), spooler_test::program_path("compactsim"), args, root_.path() + "/compactsim.out");
  }

  // The monitor, its port, the driver and the printer.
  void AddPrinter() {
    ASSERT_EQ(Failed(Run("spoolctl", {"monitor", "add", "ORVANTA LUMO-Port", "libspoolgate.so"})), "");
    const auto ports = Run("spoolctl", {"port", "list"});
    ASSERT_NE(ports.out.find(std::string(kCompactPort) + "\tORVANTA LUMO-Port"), std::string::npos)
        << ports.out << ports.err;
    ASSERT_EQ(Failed(Run("spoolctl", {"driver", "add", "Lumo-58", "%WINDIR%\\System32\\unidrv-render",
                                      "%WINDIR%\\System32\\lumo.desc", "%WINDIR%\\System32\\libdotforge.so"})),
              "");
    ASSERT_EQ(Failed(Run("spoolctl", {"printer", "add", kCompactPrinter, kCompactPort, "Lumo-58"})), "");
  }

  // The printer's settings file as the applet writes it for a new Lumo-58, and
  // the printer's identity that names it.
  void SetUpAsTheMainJob() {
    char definition[1024];
    ASSERT_TRUE(GetPrinterCfgFile(std::string_view(kCompactPrinter), definition, sizeof definition, true));
    ASSERT_TRUE(platform::write_file_atomic(
        definition,
        "; Printer Name: Lumo 58\r\n; Printer ID:   {6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}\r\n"
        "GL2A_DRUCKBILD_OFFSET_VERT=0.0\r\nGLAE_DRUCKBILD_OFFSET_HORIZ=0.0\r\nGWA2_DRUCKAUSGABE=2\r\n"
        "GL69_ETIKET_LS_VKOFFSET=0.0\r\nGL70_ETIKET_LS_HKOFFSET=0.0\r\n"));
    ASSERT_EQ(Failed(Run("spoolctl", {"printer", "set-data", kCompactPrinter, "OrvantaID",
                                      "{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}"})),
              "");
  }

  std::string WriteImage(const platform::LabelBitmap& image) {
    sim::LabelPicture picture;
    picture.width = static_cast<std::uint32_t>(image.width());
    picture.height = static_cast<std::uint32_t>(image.height());
    for (std::size_t y = 0; y < image.height(); ++y) {
      picture.rows.emplace_back(image.row(y), image.row(y) + image.stride());
    }
    const std::string path = root_.path() + "/label.png";
    std::string error;
    EXPECT_TRUE(sim::WriteLabelPng(path, picture, &error)) << error;
    return path;
  }

  std::string Logs() {
    std::string text, all;
    for (const char* name : {"CorvelDrvErr58.log", "C58.log", "spoolgate.log"}) {
      if (platform::read_whole_file(GetLogFolder() + "\\" + name, &text)) all += "== " + std::string(name) + "\n" + text;
    }
    return all;
  }

  const std::string printed_ = root_.path() + "/printed";
  std::unique_ptr<platform::Process> printer_;
};

// A label whose top lines are blank: the driver never sends them.
platform::LabelBitmap LabelWithBlankTop() {
  const platform::LabelBitmap label = TestLabel(300, 120);
  platform::LabelBitmap image(300, 126);
  for (unsigned y = 0; y < label.height(); ++y) {
    for (unsigned x = 0; x < label.width(); ++x) {
      if (label.black(x, y)) image.set_black(x, y + 6);
    }
  }
  return image;
}

// The printed dots against the image over the picture's area: the printer cuts
// the image at its printhead's width; the label's length must hold every line of
// the image that has a dot.
std::string CompareCut(const sim::LabelPicture& picture, const platform::LabelBitmap& image) {
  for (std::uint32_t y = 0; y < std::max<std::size_t>(picture.height, image.height()); ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      const bool printed = y < picture.height && ((picture.rows[y][x / 8] >> (7 - x % 8)) & 1);
      const bool wanted = x < image.width() && y < image.height() && image.black(x, y);
      if (printed != wanted) {
        return "dot (" + std::to_string(x) + ", " + std::to_string(y) + ") " + (printed ? "printed" : "not printed");
      }
    }
  }
  return "";
}

TEST_P(CompactChain, AnImagePrintsOnTheCompactPrinter) {
  const bool usb = std::string(GetParam().line) == "usb";
  const bool mainJob = GetParam().mainJob;
  InstallChainModules();
  WriteSettings(usb ? "typ=2\n" : "typ=1\nnummer=4\n");
  ASSERT_FALSE(HasFatalFailure());
  StartPrinter(usb ? std::vector<std::string>{"--usb", "compact1"} : std::vector<std::string>{"--com", "4"});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Failed(Run("slimhost", {"-RegServer"})), "");
  ASSERT_EQ(Run("spoold", {"-install"}).exit, 0);
  AddPrinter();
  ASSERT_FALSE(HasFatalFailure());
  if (mainJob) SetUpAsTheMainJob();
  ASSERT_FALSE(HasFatalFailure());

  platform::LabelBitmap image;
  std::string path;
  if (mainJob) {
    path = SAMPLE_LABEL;
    const auto sample = sim::ReadLabelPng(path);
    ASSERT_TRUE(sample.has_value()) << path;
    image = platform::LabelBitmap(sample->width, sample->height);
    for (std::uint32_t y = 0; y < sample->height; ++y) {
      for (std::uint32_t x = 0; x < sample->width; ++x) {
        if ((sample->rows[y][x / 8] >> (7 - x % 8)) & 1) image.set_black(x, y);
      }
    }
  } else {
    image = LabelWithBlankTop();
    path = WriteImage(image);
  }
  const auto printed = Run("spoolctl", {"print", "-P", kCompactPrinter, "-d", path});
  ASSERT_EQ(printed.exit, 0) << printed.err;
  ASSERT_EQ(printed.out.rfind("job ", 0), 0u) << printed.out;
  const std::string job = printed.out.substr(4, printed.out.find('\n') - 4);
  EXPECT_EQ(Run("spoolctl", {"wait", "-P", kCompactPrinter, job, "-t", "90"}).out, "sent to printer\n") << Logs();

  char name[32];
  std::snprintf(name, sizeof name, "/label-%06d.png", 1);
  const auto picture = sim::ReadLabelPng(printed_ + name);
  ASSERT_TRUE(picture.has_value()) << Logs();
  if (mainJob) {
    // The settings went out as one block, so the page went out coded.
    EXPECT_EQ(Logs().find("Error in configuration commands"), std::string::npos) << Logs();
    EXPECT_EQ(picture->width, 432u);  // the printhead: 54 mm at 8 dots a mm
    EXPECT_EQ(CompareCut(*picture, image), "");
  } else {
    EXPECT_EQ(picture->height, 128u);  // the label: 16 mm of 8 lines
    EXPECT_EQ(ComparePicture(*picture, image, 0), "");
  }
  std::snprintf(name, sizeof name, "/label-%06d.png", 2);
  EXPECT_FALSE(sim::ReadLabelPng(printed_ + name).has_value()) << "one copy";

  // The port log of a job that went well holds no error of its exchanges and no
  // test text; set up as the main job sets it up, no error at all.
  std::string portLog;
  ASSERT_TRUE(WaitUntil([&] {
    platform::read_whole_file(GetLogFolder() + "\\" + kCompactPort + ".log", &portLog);
    return portLog.find("All pages printed") != std::string::npos;
  }, 30000)) << portLog;
  EXPECT_EQ(portLog.find("Error sending telegram"), std::string::npos) << portLog;
  EXPECT_EQ(portLog.find("; Test"), std::string::npos) << portLog;
  if (mainJob) {
    EXPECT_EQ(portLog.find("ERROR;"), std::string::npos) << portLog;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, CompactChain,
                         ::testing::Values(ChainRun{"serial", false}, ChainRun{"usb", false}, ChainRun{"serial", true},
                                           ChainRun{"usb", true}),
                         [](const auto& info) {
                           return std::string(info.param.line) + (info.param.mainJob ? "MainJob" : "Bare");
                         });

}  // namespace
}  // namespace e2e
