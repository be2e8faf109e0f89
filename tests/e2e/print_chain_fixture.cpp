// The print chain's set-up in a test root and the readers of what the printer
// did (see print_chain_fixture.h).
#include "print_chain_fixture.h"

#include <sstream>

#include "langtexts/language_files.h"
#include "settings/config_files.h"
#include "settings/monitor_paths.h"

namespace e2e {

namespace {

// The settings of a Lumo 80 printer as the control-panel applet writes them for
// a new printer.
constexpr const char* kDefinitionFile =
    "; Printer Name: Lumo 80\r\n"
    "; Printer ID:   {01234567-89AB-CDEF-0123-456789ABCDEF}\r\n"
    "GL2A_DRUCKBILD_OFFSET_VERT=0.0\r\nGL2D_ETIKET_VORSCHUB=0.0\r\nGLAE_DRUCKBILD_OFFSET_HORIZ=0.0\r\n"
    "GW6C_ABNAHME_LS=0\r\nGWA2_DRUCKAUSGABE=2\r\nGWA9_DRUCKTECHNIK=0\r\nGWE8_SCHNEIDVORR_ENA=0\r\n"
    "GL5F_DRUCK_GESCHW=150\r\nGL69_ETIKET_LS_VKOFFSET=0.0\r\nGL97_DRU_SATURATION_DT=0.0\r\n"
    "GL9A_DRU_SATURATION_TTF=0.0\r\nGW97_REVERSBETRIEB=1\r\nGW9B_180GRAD_ETIKET=1\r\n";

// Maps the Windows path to its place in the test root. copy_file without an error_code throws when
// the source is missing, and overwrite_existing lets the copy be repeated over an older one.
void CopyInto(const std::string& from, const std::string& systemName) {
  std::filesystem::copy_file(from, platform::to_native_path("C:\\Windows\\System32\\" + systemName),
                             std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

void InstallChainModules() {
  // Must come first, since copy_file does not create missing parent folders.
  platform::create_directories("C:\\Windows\\System32");
  CopyInto(SPOOLGATE_MODULE, "libspoolgate.so");
  CopyInto(DOTFORGE_MODULE, "libdotforge.so");
  CopyInto(LUMO_DESCRIPTION, "lumo.desc");
  CopyInto(spooler_test::program_path("unidrv-render"), "unidrv-render");
}

void PrintChain::InstallFiles() {
  InstallChainModules();
  // The language files as the installer puts them, in the folder under Program Files.
  ASSERT_TRUE(langtexts::install_language_files(ORVANTA_LANGUAGE_FILES));
}

// Reads line_, so the line has to be set before the call, as Start does. AddPrinter relies on the
// section named kPort written here.
void PrintChain::WriteSettings(int timeoutMs) {
  // One device file for both: the monitor's port and the server's device.
  WriteConfig(kTavoDeviceFileName,
              "[DRIVER]\nownAddress=1\n[DEBUG]\nLogError=1\nDebugLevel=0\nErrorFile=Linkhost\n[" + std::string(kPort) +
                  "]\nbereich=2\ntavotyp=19\n" + line_.section);
  // A fatal assertion in a helper leaves only that helper, so the failure has to be checked for
  // here before going on.
  if (HasFatalFailure()) return;
  const std::string settings = getSettingsFilePath();
  for (const auto& [key, value] : {std::pair<const char*, std::string>{"CleanUpAfterSeconds", "0"},
                                   {"WriteStatistics", "1"},
                                   {"AutoRetryTime", "1000"},  // a job kept for the printer's return waits it
                                   {"TAVODRVDeviceTimeout", std::to_string(timeoutMs)}}) {
    ASSERT_TRUE(platform::WritePrivateProfileStringA("General", key, value.c_str(), settings.c_str()));
  }
  char definition[1024];
  ASSERT_TRUE(GetPrinterCfgFile(std::string_view(kPrinter), definition, sizeof definition, true));
  ASSERT_TRUE(platform::write_file_atomic(definition, kDefinitionFile));
  // The server writes its logs into the log folder the installation made.
  platform::create_directories(GetLogFolder());
}

// The monitor and its port, the Lumo driver, the form "Label 52x38" and the
// printer with two copies of that form as its default, and its identity.
void PrintChain::AddPrinter() {
  // Gives "" for exit code 0 and otherwise the program's output, so that a failed ASSERT_EQ
  // against "" shows what the program said.
  auto ok = [](const spooler_test::ProgramResult& r) { return r.exit == 0 ? std::string() : r.out + r.err; };
  ASSERT_EQ(ok(Ctl({"monitor", "add", "ORVANTA LUMO-Port", "libspoolgate.so"})), "");
  // No command here adds the port: the monitor has to list it by itself once it is registered.
  const auto ports = Ctl({"port", "list"});
  ASSERT_NE(ports.out.find(std::string(kPort) + "\tORVANTA LUMO-Port"), std::string::npos) << ports.out << ports.err;
  ASSERT_EQ(ok(Ctl({"driver", "add", "Lumo-80", "%WINDIR%\\System32\\unidrv-render", "%WINDIR%\\System32\\lumo.desc",
                    "%WINDIR%\\System32\\libdotforge.so"})),
            "");
  // Sizes in thousandths of a millimetre: 37960 is 37.96 mm, at 8 dots per mm 303.68 dots, which
  // the picture test expects as 304 rows.
  ASSERT_EQ(ok(Ctl({"form", "add", "Label 52x38", "52000", "37960"})), "");

  platform::JobDevmode mode{platform::blank_devmode(), {}};
  // dmFields tells which members count; without these two flags the form and the copies below
  // would be ignored.
  mode.devmode.dmFields = DM_FORMNAME | DM_COPIES;
  mode.devmode.dmCopies = 2;
  const std::u16string form = u"Label 52x38";
  // copy writes no terminating zero, so the name's end depends on what blank_devmode left in the
  // array.
  form.copy(mode.devmode.dmFormName, form.size());
  std::vector<std::uint8_t> devmode = platform::join_devmode(mode);
  // PRINTER_INFO_2W holds bare non-const pointers, so these strings and the devmode buffer must
  // live until AddPrinterW has returned.
  std::u16string name = u"Lumo 80", port = u"LUMOTEST", driver = u"Lumo-80";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
  HANDLE h = platform::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(h, nullptr) << platform::last_error();
  platform::ClosePrinter(h);
  // The printer must exist by now. The ID is the one in the head of kDefinitionFile; change both
  // together.
  ASSERT_EQ(ok(Ctl({"printer", "set-data", kPrinter, "OrvantaID", "{01234567-89AB-CDEF-0123-456789ABCDEF}"})), "");
}

std::string PrintChain::WriteImage(const platform::LabelBitmap& image, const std::string& name) {
  sim::LabelPicture picture;
  picture.width = static_cast<std::uint32_t>(image.width());
  picture.height = static_cast<std::uint32_t>(image.height());
  // Copies each packed row whole, stride() bytes, padding bits included.
  for (std::size_t y = 0; y < image.height(); ++y) picture.rows.emplace_back(image.row(y), image.row(y) + image.stride());
  const std::string path = root_.path() + "/" + name;
  std::string error;
  EXPECT_TRUE(sim::WriteLabelPng(path, picture, &error)) << error;
  return path;
}

// Takes the four characters after the code: "02C6 GLC6 setting ..." gives "GLC6". Lines too short
// or without a space at index 4 are skipped.
std::vector<std::string> PrintChain::RequestNames() {
  std::vector<std::string> names;
  std::istringstream lines(Record());
  std::string line;
  while (std::getline(lines, line)) {
    // "<code> <name> ..."
    if (line.size() > 9 && line[4] == ' ') names.push_back(line.substr(5, 4));
  }
  return names;
}

// Numbers are padded to six digits: 3 reads "/label-000003.png" in the printer's current output
// folder.
std::optional<sim::LabelPicture> PrintChain::Picture(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "/label-%06d.png", n);
  return sim::ReadLabelPng(printed_ + name);
}

// The default -1 tells a key never written from a count of 0; the tests use it to show that no job
// failed.
int PrintChain::Statistic(const char* key) {
  const std::string file = GetLogFolder() + "\\" + kPort + ".txt";
  return static_cast<int>(platform::GetPrivateProfileIntA("PRINTJOBS", key, -1, file.c_str()));
}

std::string ComparePicture(const sim::LabelPicture& picture, const platform::LabelBitmap& image, unsigned left) {
  // Keeps the wanted image inside the picture, so a cut-off label cannot pass as equal.
  if (picture.width < left + image.width() || picture.height < image.height()) {
    return "picture " + std::to_string(picture.width) + " x " + std::to_string(picture.height) + " too small";
  }
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x) {
      // The leftmost dot is the highest bit: x = 10 is byte 1, bit 5.
      const bool printed = (picture.rows[y][x / 8] >> (7 - x % 8)) & 1;
      // x >= left must be tested first, as the unsigned x - left would wrap. Dots outside the
      // image are wanted blank, so stray print to its right or below also counts as a difference.
      const bool wanted = x >= left && x - left < image.width() && y < image.height() && image.black(x - left, y);
      if (printed != wanted) {
        return "dot (" + std::to_string(x) + ", " + std::to_string(y) + ") " + (printed ? "printed" : "blank");
      }
    }
  }
  return "";
}

platform::LabelBitmap TestLabel(unsigned width, unsigned height) {
  platform::LabelBitmap image(width, height);
  for (unsigned y = 0; y < height; ++y) {
    // For height 300 this blanks rows 100 to 109. It runs before the bar rule, so row 100 gets no
    // bar although 100 % 50 is 0.
    if (y >= height / 3 && y < height / 3 + 10) continue;  // a blank band: lines not sent
    for (unsigned x = 0; x < width; ++x) {
      // The edge dots are set apart from the pattern: at width 408, dot (407, 2) gives 2853 % 11 =
      // 4, which the pattern alone would leave blank. The pattern repeats every 11 dots, so it
      // shifts against the byte borders.
      const bool black = y % 50 == 0 || (y == 1 && x == 0) || (y == 2 && x == width - 1) || (x * 7 + y * y) % 11 < 3;
      if (black) image.set_black(x, y);
    }
  }
  return image;
}

}  // namespace e2e
