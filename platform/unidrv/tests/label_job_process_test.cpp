// A label image printed with `spoolctl print -d` on a printer whose driver is the
// driver stand-in: spoold and spoolctl run as processes, spoolctl runs the
// driver's render program, and the spooler's test monitor records what reaches
// the port. The job holds exactly the markup the driver renders for the
// printer's settings, and its device mode carries the form, the copies and the
// plug-in's block; an image that cannot be printed leaves no job.
#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "label_test_image.h"
#include "platform/job_devmode.h"
#include "platform/printer_description.h"
#include "platform/service.h"
#include "platform/unidrv_render.h"
#include "spooler_test_support.h"

using namespace platform;
using namespace spooler_test;

namespace {

using Result = ProgramResult;

// Gives a test its own root, the driver's files in place and a spooler installed there. Tests
// drive it through spoolctl as a separate process and look at the result through the print API and
// the test monitor's record.
class LabelJob : public ::testing::Test {
 protected:
  void SetUp() override {
    install_module("testmon.so", "testmon.so");
    // The names on the right are the ones add_lumo_printer later puts in the driver record, so
    // both places must change together. The first pair spells out its type because the loop
    // deduces the list's element type from it.
    for (const auto& [from, as] : {std::pair<std::string, std::string>{bin("unidrv-render"), "unidrv-render"},
                                   {DOTFORGE_MODULE, "libdotforge.so"},
                                   {LUMO_DESCRIPTION, "lumo.desc"}}) {
      std::filesystem::copy_file(from, to_native_path("C:\\Windows\\System32\\" + as),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_EQ(run_program(bin("spoold"), {"-install"}).exit, 0);
    ::setenv("ORVANTA_SPOOL_CHUNK", "333", 1);
  }
  // GoogleTest runs this after a failed assertion too, so the daemon is stopped and the variable
  // removed for the next test.
  void TearDown() override {
    ::unsetenv("ORVANTA_SPOOL_CHUNK");
    stop_spooler_daemon();
  }

  static std::string bin(const std::string& name) { return program_path(name); }

  // Hides the helper of the same name, so the call inside has to be qualified. The counter gives a
  // run its own path, run1, run2 and so on, which keeps the output of different runs apart.
  Result run_program(const std::string& program, const std::vector<std::string>& args) {
    return spooler_test::run_program(root_.path() + "/run" + std::to_string(++runs_), program, args, 120000);
  }
  Result ctl(const std::vector<std::string>& args) { return run_program(bin("spoolctl"), args); }

  // A Lumo printer on the test monitor's port, its default device mode naming
  // the form "Label 52x38", two copies and a private block of a stranger's.
  void add_lumo_printer() {
    // The monitor and the driver come before the printer, which names the port TEST1 and the
    // driver Lumo-80.
    ASSERT_EQ(ctl({"monitor", "add", "Test Monitor", "testmon.so"}).exit, 0);
    ASSERT_EQ(ctl({"form", "add", "Label 52x38", "52000", "37960"}).exit, 0);
    // The three paths are the render program, the printer description and the plug-in, in that
    // order.
    Result added = ctl({"driver", "add", "Lumo-80", "%WINDIR%\\System32\\unidrv-render",
                        "%WINDIR%\\System32\\lumo.desc", "%WINDIR%\\System32\\libdotforge.so"});
    ASSERT_EQ(added.exit, 0) << added.err;
    // The block has the length of the plug-in's own, 16, but the signature XXXX, version 9 and the
    // data 1 2 3 4. The first test expects none of these three to survive the merge.
    JobDevmode mode{blank_devmode(), {16, 0, 0, 0, 'X', 'X', 'X', 'X', 9, 0, 0, 0, 1, 2, 3, 4}};
    // The paper bits are left out on purpose: the paper size a job ends up with must then come
    // from the form's name.
    mode.devmode.dmFields = DM_FORMNAME | DM_COPIES;
    mode.devmode.dmCopies = 2;
    const std::u16string form = u"Label 52x38";
    // copy writes no terminator; the name ends where the blank mode's zeros begin.
    form.copy(mode.devmode.dmFormName, form.size());
    // The private block has to lie directly behind the public part, so the printer is given one
    // joined buffer and not mode itself.
    std::vector<std::uint8_t> devmode = join_devmode(mode);
    std::u16string name = u"L1", port = u"TEST1", driver = u"Lumo-80";
    PRINTER_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pPortName = port.data();
    info.pDriverName = driver.data();
    info.pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(h, nullptr) << last_error();
    ClosePrinter(h);
  }

  // Reads the number from output that starts with "job " and ignores what follows the digits. Any
  // other output gives 0, which the callers treat as no job.
  DWORD job_id(const Result& printed) {
    if (printed.out.rfind("job ", 0) != 0) return 0;
    return static_cast<DWORD>(std::stoul(printed.out.substr(4)));
  }

  // Must stay declared before monitor_, which is built from it and has to be destroyed first.
  platform::TestRoot root_;
  TestMonitorFiles monitor_{root_};
  int runs_ = 0;
};

TEST_F(LabelJob, TheJobIsTheRenderedMarkupWithTheFormAndCopiesOfThePrinter) {
  add_lumo_printer();
  const LabelBitmap image = unidrv_test::test_label();
  const std::string png = root_.path() + "/label.png";
  ASSERT_TRUE(unidrv_test::write_png(png, image));

  // Paused, the job stays in the queue to be read.
  ASSERT_EQ(ctl({"printer", "pause", "L1"}).exit, 0);
  Result printed = ctl({"print", "-P", "L1", "-d", "-D", "Shipping label", png});
  ASSERT_EQ(printed.exit, 0) << printed.err;
  const DWORD id = job_id(printed);
  ASSERT_NE(id, 0u) << printed.out;

  Printer printer(u"L1");
  std::vector<BYTE> buf(16384);
  DWORD needed = 0;
  // The strings and the device mode that info points to lie inside buf, so buf must outlive info
  // and dm.
  ASSERT_TRUE(GetJobW(printer.h, id, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed)) << last_error();
  const auto* info = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(u"Shipping label"), info->pDocument);
  EXPECT_EQ(std::u16string(u"RAW"), info->pDatatype);
  ASSERT_NE(info->pDevMode, nullptr);
  const DEVMODEW& dm = *info->pDevMode;
  EXPECT_EQ(std::u16string(u"Label 52x38"), dm.dmFormName);
  EXPECT_EQ(std::u16string(u"L1"), dm.dmDeviceName);
  // The printer's mode set two of these bits. The three paper bits show that the form was resolved
  // to a size before the job was queued.
  EXPECT_EQ(DM_FORMNAME | DM_COPIES | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH, dm.dmFields);
  EXPECT_EQ(2, dm.dmCopies);
  EXPECT_EQ(DMPAPER_USER, dm.dmPaperSize);
  EXPECT_EQ(520, dm.dmPaperWidth);  // 52000 thousandths of a mm
  EXPECT_EQ(380, dm.dmPaperLength);  // 37960, rounded
  // The plug-in's block as the job ran with it: the stranger's block merged into
  // its defaults (size 16, its signature, version 1).
  ASSERT_EQ(16, dm.dmDriverExtra);
  // The block is found by dmSize, the length the mode itself states, not by sizeof(DEVMODEW).
  const auto* block = reinterpret_cast<const std::uint8_t*>(&dm) + dm.dmSize;
  EXPECT_EQ((std::vector<std::uint8_t>{0x10, 0, 0, 0, 0x54, 0x46, 0x53, 0x4D, 1, 0, 0, 0, 0, 0, 0, 0}),
            std::vector<std::uint8_t>(block, block + 16));

  ASSERT_EQ(ctl({"printer", "resume", "L1"}).exit, 0);
  // Waiting for this answer matters, since the monitor's record is compared below and must be
  // complete by then.
  EXPECT_EQ(ctl({"wait", "-P", "L1", std::to_string(id), "-t", "60"}).out, "sent to printer\n");

  // What reached the port is what the driver renders for those settings.
  std::string error;
  auto description = load_printer_description(LUMO_DESCRIPTION, &error);
  ASSERT_TRUE(description) << error;
  // Rendered in this process from the paper in numbers, with neither form name nor private block.
  // Equal output therefore also shows that the stranger's block had no effect on the markup.
  RenderJob job;
  job.plugin_path = DOTFORGE_MODULE;
  job.devmode.dmFields = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES;
  job.devmode.dmPaperSize = DMPAPER_USER;
  job.devmode.dmPaperWidth = 520;
  job.devmode.dmPaperLength = 380;
  job.devmode.dmCopies = 2;
  auto expected = render_label(*description, job, image, &error);
  ASSERT_TRUE(expected) << error;
  // The label is 414 x 302 dots at 3 units a dot, 1242 x 906, and not the 408 x 300 of the image.
  // This catches a page size taken from the image, which comparing the two renderings alone would
  // miss.
  EXPECT_NE(expected->find("<copies value=\"2\"/>\n<paper width=\"1242\" length=\"906\"/>"), std::string::npos);
  EXPECT_EQ(*expected, monitor_.job_bytes(id));
}

TEST_F(LabelJob, CopiesAndAFormGivenForOneJobChangeOnlyThatJob) {
  add_lumo_printer();
  ASSERT_EQ(ctl({"form", "add", "Label 60x40", "60000", "40000"}).exit, 0);
  const std::string png = root_.path() + "/label.png";
  ASSERT_TRUE(unidrv_test::write_png(png, unidrv_test::test_label()));
  // Paused so that the jobs are still in the queue when their modes are read.
  ASSERT_EQ(ctl({"printer", "pause", "L1"}).exit, 0);
  Printer printer(u"L1");
  // Returns a copy, because the buffer ends with the call; the copy has the public part without
  // the private block. A job without a mode yields a blank one, so the checks fail on values
  // instead of following a null pointer.
  auto job_mode = [&](DWORD id) {
    std::vector<BYTE> buf(16384);
    DWORD needed = 0;
    EXPECT_TRUE(GetJobW(printer.h, id, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed)) << last_error();
    const auto* info = reinterpret_cast<const JOB_INFO_2W*>(buf.data());
    return info->pDevMode ? *info->pDevMode : blank_devmode();
  };

  Result printed = ctl({"print", "-P", "L1", "-d", "-n", "5", "-f", "Label 60x40", png});
  ASSERT_EQ(printed.exit, 0) << printed.err;
  DEVMODEW dm = job_mode(job_id(printed));
  EXPECT_EQ(5, dm.dmCopies);
  EXPECT_EQ(std::u16string(u"Label 60x40"), dm.dmFormName);
  EXPECT_EQ(600, dm.dmPaperWidth);
  EXPECT_EQ(400, dm.dmPaperLength);

  // The printer's own settings are unchanged for the next job.
  printed = ctl({"print", "-P", "L1", "-d", png});
  ASSERT_EQ(printed.exit, 0) << printed.err;
  // Two copies and the first form again: the options of the previous job were not stored in the
  // printer.
  dm = job_mode(job_id(printed));
  EXPECT_EQ(2, dm.dmCopies);
  EXPECT_EQ(std::u16string(u"Label 52x38"), dm.dmFormName);

  // Job settings belong to the driver; a wrong one queues nothing.
  EXPECT_EQ(ctl({"print", "-P", "L1", "-n", "2", png}).exit, 1);
  // Zero is refused by the option parser shared with the render program, and the failure reaches
  // the user as exit status 2 with the parser's own words.
  printed = ctl({"print", "-P", "L1", "-d", "-n", "0", png});
  EXPECT_EQ(printed.exit, 2);
  EXPECT_NE(printed.err.find("--copies wants a number from 1, not 0"), std::string::npos) << printed.err;
  printed = ctl({"print", "-P", "L1", "-d", "-f", "No such form", png});
  EXPECT_EQ(printed.exit, 2);
  EXPECT_NE(printed.err.find("form No such form"), std::string::npos) << printed.err;
}

TEST_F(LabelJob, AnImageThatCannotBePrintedLeavesNoJob) {
  add_lumo_printer();
  const std::string png = root_.path() + "/label.png";
  ASSERT_TRUE(unidrv_test::write_png(png, unidrv_test::test_label()));
  const std::string png_bytes = read_file(png);
  // In a paused queue a job queued by mistake would stay and show up in the listing after the
  // loop.
  ASSERT_EQ(ctl({"printer", "pause", "L1"}).exit, 0);
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  };
  // The raw PBMs carry all their bytes, so size is their one fault: 1400 dots are 175 bytes a row,
  // 420 dots are 52.5 and so 53. The width 420 fits the printer's maximum but exceeds the 414 dots
  // of its form, which reaches the second size check.
  const Case cases[] = {
      {"not an image", "%!PS-Adobe-3.0\n", "not a PNG or PBM image"},
      {"truncated PNG", png_bytes.substr(0, png_bytes.size() / 2), "truncated or damaged PNG image"},
      {"larger than any label", "P4\n1400 10\n" + std::string(175 * 10, '\xff'),
       "the image is 1400 x 10 dots, larger than the largest label"},
      {"larger than the printer's label", "P4\n420 10\n" + std::string(53 * 10, '\xff'),
       "larger than the label (414 x 302 dots)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = root_.path() + "/input";
    write_file(file, c.content);
    Result printed = ctl({"print", "-P", "L1", "-d", file});
    EXPECT_EQ(printed.exit, 2);
    EXPECT_EQ(printed.out, "");
    // The error output must name the program and the file, then the cause, and also mention the
    // render program.
    EXPECT_NE(printed.err.find("unidrv-render: " + file + ": "), std::string::npos) << printed.err;
    EXPECT_NE(printed.err.find(c.message), std::string::npos) << printed.err;
    EXPECT_NE(printed.err.find("render program"), std::string::npos) << printed.err;
  }
  // One empty listing covers all the cases above, as nothing was removed from the queue in
  // between.
  EXPECT_EQ(ctl({"jobs", "-P", "L1"}).out, "");

  // The same printer still takes a good label.
  Result printed = ctl({"print", "-P", "L1", "-d", png});
  ASSERT_EQ(printed.exit, 0) << printed.err;
  EXPECT_NE(ctl({"jobs", "-P", "L1"}).out, "");
}

TEST_F(LabelJob, ADriverRecordWithoutItsFilesIsReported) {
  ASSERT_EQ(ctl({"monitor", "add", "Test Monitor", "testmon.so"}).exit, 0);
  // Registers the render program alone. Adding the driver and the printer still succeeds; the gap
  // is reported when a job is printed.
  ASSERT_EQ(ctl({"driver", "add", "Lumo-160", "%WINDIR%\\System32\\unidrv-render"}).exit, 0);
  ASSERT_EQ(ctl({"printer", "add", "L2", "TEST1", "Lumo-160"}).exit, 0);
  const std::string png = root_.path() + "/label.png";
  ASSERT_TRUE(unidrv_test::write_png(png, unidrv_test::test_label()));
  Result printed = ctl({"print", "-P", "L2", "-d", png});
  EXPECT_EQ(printed.exit, 2);
  EXPECT_NE(printed.err.find("unidrv-render: driver Lumo-160: its record has no Data File"), std::string::npos)
      << printed.err;
  // As with a bad image, the failed rendering must leave the queue empty.
  EXPECT_EQ(ctl({"jobs", "-P", "L2"}).out, "");
}

}  // namespace
