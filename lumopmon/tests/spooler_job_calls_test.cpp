// The handler's spooler queries against the spooler running in this process: a
// job's device mode (with and without one), its status, forms by name and by list.
#include "handler/spooler_job_calls.h"
#include "in_process_fixture.h"

using namespace platform;
using namespace spooler_test;

namespace {

// The queries under test are inherited unchanged; the two overrides do nothing, as no test here
// cancels a job or writes statistics.
class Calls : public SpoolerJobCalls {
 public:
  void cancelPrintJob(std::u16string_view, DWORD, unsigned) override {}
  void writeStatistics(bool, bool, unsigned) override {}
};

class SpoolerQueries : public InProcessSpooler {
 protected:
  void SetUp() override {
    InProcessSpooler::SetUp();
    ASSERT_TRUE(add_printer(u"P1", u"TEST1"));
    // Pausing a printer needs administrative access to it, hence the full rights on this handle.
    Printer admin(u"P1", PRINTER_ALL_ACCESS);
    ASSERT_TRUE(SetPrinterW(admin.h, 0, nullptr, PRINTER_CONTROL_PAUSE));  // jobs stay queued
  }
  Calls calls_;
};

TEST_F(SpoolerQueries, DeviceModeStatusAndForms) {
  std::vector<BYTE> dm = make_devmode(u"Orvanta Maximum", 16);
  // Windows counts paper width in tenths of a millimetre, so this is 100 mm; the query must hand
  // back the same 1000, unconverted.
  reinterpret_cast<DEVMODEW*>(dm.data())->dmPaperWidth = 1000;
  Printer with(u"P1", PRINTER_ACCESS_USE, as_devmode(dm));
  DWORD idWith = with.submit("with");
  // Opened without a device mode, so the job submitted through it carries none.
  Printer plain(u"P1", PRINTER_ALL_ACCESS);
  DWORD idWithout = plain.submit("without");
  ASSERT_NE(idWith, 0u);

  bool present = false;
  JobDevMode mode;
  ASSERT_TRUE(calls_.jobDevMode(u"P1", idWith, &present, &mode));
  EXPECT_TRUE(present);
  EXPECT_EQ(mode.paperSize, DMPAPER_USER);
  EXPECT_EQ(mode.paperWidth, 1000);
  EXPECT_EQ(mode.formName, u"Orvanta Maximum");
  // True with `present` false means the job was found but has no device mode; an unknown job or
  // printer makes the call itself return false.
  ASSERT_TRUE(calls_.jobDevMode(u"P1", idWithout, &present, &mode));
  EXPECT_FALSE(present);
  EXPECT_FALSE(calls_.jobDevMode(u"P1", 99999, &present, &mode));
  EXPECT_FALSE(calls_.jobDevMode(u"No such printer", idWith, &present, &mode));

  // Starts with the deleting bit set, so the check below fails if the call leaves the variable
  // untouched.
  DWORD status = 0xFFFF;
  EXPECT_TRUE(calls_.jobStatus(u"P1", idWith, &status));
  EXPECT_EQ(status & JOB_STATUS_DELETING, 0u);

  std::vector<JobForm> forms;
  ASSERT_TRUE(calls_.forms(u"P1", &forms));
  ASSERT_FALSE(forms.empty());
  JobForm f;
  // The name comes from the list, so both ways of asking must agree on the form's size, whichever
  // forms the spooler offers.
  ASSERT_TRUE(calls_.form(u"P1", forms[0].name, &f));
  EXPECT_EQ(f.width, forms[0].width);
  EXPECT_EQ(f.length, forms[0].length);
  EXPECT_FALSE(calls_.form(u"P1", u"No such form", &f));
}

}  // namespace
