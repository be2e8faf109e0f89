// The spooler's configuration calls: monitors (good and bad modules), ports with
// size negotiation, forms, printers and their data, access rights, Xcv and the
// port dialogs.
#include <unistd.h>

#include <filesystem>

#include "in_process_fixture.h"
#include "platform/registry.h"
#include "platform/text.h"

using namespace platform;
using namespace spooler_test;

namespace {

// Drives the spooler through the printing API and judges it by return values, the last error and
// the log the test monitor writes. The tests count on a root where "Test Monitor" is already
// installed from testmon.so and reports TEST1 unless a script names other ports. A script counts
// from the monitor's next call on, except for the table size, which must be written before the
// monitor is added. Several tests restart the spooler and read a setting back to show that it was
// stored. Printer handles opened before a restart sit in an inner scope, so that they close first.
class Spool : public InProcessSpooler {};

// Walks a bad module through the stages at which loading can fail, then shows that none of the
// failures left a record behind or stopped a job from printing.
TEST_F(Spool, BadMonitorModulesAreRefusedAndTheSpoolerKeepsServing) {
  write_file(to_native_path("C:\\Windows\\System32\\notes.so"), "this is text, not a shared object\n");
  install_module("noentry.so", "noentry.so");
  struct Case {
    const char16_t* module;
    DWORD error;
  };
  // A module is named by its file name in the system folder: no path loads,
  // not even one that leads to a good monitor.
  const std::u16string elsewhere = utf8_to_utf16(root_.path() + "/testmon.so");
  std::filesystem::copy_file(to_native_path("C:\\Windows\\System32\\testmon.so"), utf16_to_utf8(elsewhere));
  // A link in the system folder is not the folder's own file, wherever it leads.
  std::filesystem::create_symlink(utf16_to_utf8(elsewhere), to_native_path("C:\\Windows\\System32\\linked.so"));
  // The rows fail at different stages: no such file, a link, a file that is no shared object, and
  // a module that loads but lacks the entry point. The last four are refused for the form of the
  // name alone, since two of them lead to a working testmon.so.
  const Case cases[] = {{u"missing.so", ERROR_MOD_NOT_FOUND},
                        {u"linked.so", ERROR_ACCESS_DENIED},
                        {u"notes.so", ERROR_BAD_FORMAT},
                        {u"noentry.so", ERROR_PROC_NOT_FOUND},
                        {elsewhere.c_str(), ERROR_INVALID_PARAMETER},
                        {u"C:\\Windows\\System32\\testmon.so", ERROR_INVALID_PARAMETER},
                        {u"..\\System32\\testmon.so", ERROR_INVALID_PARAMETER},
                        {u"..", ERROR_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    EXPECT_FALSE(add_monitor(u"Bad", c.module));
    EXPECT_EQ(last_error(), c.error) << utf16_to_utf8(c.module);
  }
  // The module is good here, so the refusal can only come from the name, which is already taken.
  EXPECT_FALSE(add_monitor(u"Test Monitor", u"testmon.so"));
  EXPECT_EQ(last_error(), ERROR_PRINT_MONITOR_ALREADY_INSTALLED);

  // The first call has no buffer and serves only to learn the size, so its result is not checked.
  DWORD needed = 0, count = 0;
  EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumMonitorsW(nullptr, 1, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);  // none of the bad ones was recorded
  EXPECT_EQ(std::u16string(reinterpret_cast<MONITOR_INFO_1W*>(buf.data())->pName), u"Test Monitor");

  ASSERT_TRUE(add_printer(u"P1", u"TEST1"));
  Printer p(u"P1");
  // submit gives 0 on failure and outcome gives kUnknown after its deadline, so a spooler that
  // hangs fails the check below instead of blocking the test.
  DWORD id = p.submit("still printing");
  EXPECT_EQ(p.outcome(id).result, JobOutcome::Result::kSent);
}

// One monitor that cannot be loaded must not keep the others from starting.
TEST_F(Spool, AMonitorWhoseModuleWentMissingIsSkippedAtStart) {
  // The second monitor gets its own copy of the module, so deleting that file leaves testmon.so in
  // place.
  install_module("testmon.so", "second.so");
  // Both monitors run the same code and read the same script, so both report TEST1. The port
  // therefore still exists through "Test Monitor" once the second one is gone.
  monitor_.script("ports=TEST1\n");
  ASSERT_TRUE(add_monitor(u"Second", u"second.so"));
  ASSERT_TRUE(add_printer(u"P1", u"TEST1"));
  // The spooler is stopped before the file goes, so the next start has to look for the module on
  // disk.
  stop();
  ::unlink(to_native_path("C:\\Windows\\System32\\second.so").c_str());
  start();
  Printer p(u"P1");
  ASSERT_NE(p.h, nullptr);
  DWORD id = p.submit("after a restart with a module missing");
  EXPECT_EQ(p.outcome(id).result, JobOutcome::Result::kSent);
}

// The spooler must not use table entries beyond the size the monitor reports, even though the test
// monitor fills them in whatever size it gives.
TEST_F(Spool, TheTableSizeAMonitorReportsLimitsTheEntriesUsed) {
  // 88 and 76 are the sizes of a 32-bit table with 21 and 18 entries; 60 ends
  // before the Xcv entries.
  struct Case {
    const char* size;
    bool xcv;
  };
  // The size counts its own four bytes: 4 + 21 * 4 = 88, 4 + 18 * 4 = 76 and 4 + 14 * 4 = 60. The
  // Xcv entries begin at the fifteenth, so 60 stops just short of them. A size of 200, larger than
  // the full table, is accepted too.
  const Case cases[] = {{"88", true}, {"76", true}, {"60", false}, {"200", true}};
  int n = 0;
  for (const Case& c : cases) {
    // A new file name for each case gives a separate copy of the module, with its own table to put
    // the size in.
    const std::string file = "sized" + std::to_string(++n) + ".so";
    const std::u16string name = u"Sized" + utf8_to_utf16(std::to_string(n));
    install_module("testmon.so", file);
    // Must come before add_monitor, because the monitor reads cbsize only while it is being
    // initialized.
    monitor_.script(std::string("cbsize=") + c.size + "\n");
    ASSERT_TRUE(add_monitor(name, utf8_to_utf16(file)));
    HANDLE xcv = nullptr;
    PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    const BOOL opened = OpenPrinterW((u",XcvMonitor " + name).c_str(), &xcv, &admin);
    // Taken at once, before the checks below can make calls that change the last error.
    const DWORD error = last_error();
    EXPECT_EQ(opened, c.xcv ? TRUE : FALSE) << c.size;
    if (!c.xcv) {
      EXPECT_EQ(error, ERROR_NOT_SUPPORTED);
    }
    if (xcv) ClosePrinter(xcv);
  }
}

TEST_F(Spool, AMonitorWithAnOpenPortCannotBeDeleted) {
  ASSERT_TRUE(add_printer(u"P1", u"TEST1"));
  {
    // The scope closes the printer handle before the monitor is deleted. The refusal below thus
    // shows that the port stays open after the job has ended and its printer handle is closed.
    Printer p(u"P1");
    EXPECT_EQ(p.outcome(p.submit("opens the port")).result, JobOutcome::Result::kSent);
  }
  install_module("testmon.so", "second.so");
  // This monitor comes from the same code but has opened no port, so it can be deleted while the
  // first cannot.
  ASSERT_TRUE(add_monitor(u"Second", u"second.so"));
  EXPECT_FALSE(DeleteMonitorW(nullptr, u"Linux", u"Test Monitor"));
  EXPECT_EQ(last_error(), ERROR_PRINT_MONITOR_IN_USE);
  EXPECT_TRUE(DeleteMonitorW(nullptr, u"Linux", u"Second"));
  EXPECT_FALSE(DeleteMonitorW(nullptr, u"Linux", u"Second"));
  EXPECT_EQ(last_error(), ERROR_UNKNOWN_PRINT_MONITOR);
  // The list is read after a restart to show that the deletion was stored and that the refused one
  // changed nothing.
  restart();
  DWORD needed = 0, count = 0;
  EnumMonitorsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumMonitorsW(nullptr, 2, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<MONITOR_INFO_2W*>(buf.data())->pDLLName), u"testmon.so");
}

// Printers share an open port, so only the deletion of the last one may close it.
TEST_F(Spool, DeletingTheLastPrinterOfAPortClosesItAndFreesTheMonitor) {
  ASSERT_TRUE(add_printer(u"P1", u"TEST1"));
  ASSERT_TRUE(add_printer(u"P2", u"TEST1"));
  // Both printers send a job, so each has used the port before the first is deleted.
  for (const char16_t* name : {u"P1", u"P2"}) {
    Printer p(name);
    EXPECT_EQ(p.outcome(p.submit("opens the port")).result, JobOutcome::Result::kSent);
  }
  // A failed ASSERT_TRUE in here leaves only the lambda, not the test. The printer is deleted
  // through its own handle, which must still be closed afterwards.
  auto remove = [](const char16_t* name) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name, &h, &all));
    EXPECT_TRUE(DeletePrinter(h));
    ClosePrinter(h);
  };
  remove(u"P1");
  EXPECT_EQ(monitor_.calls().find("ClosePort TEST1"), std::string::npos) << "P2 still uses the port";
  EXPECT_FALSE(DeleteMonitorW(nullptr, u"Linux", u"Test Monitor"));
  remove(u"P2");
  // The log is read without waiting, so ClosePort must have been recorded by the time remove
  // returns.
  EXPECT_NE(monitor_.calls().find("ClosePort TEST1"), std::string::npos);
  EXPECT_TRUE(DeleteMonitorW(nullptr, u"Linux", u"Test Monitor")) << last_error();
}

TEST_F(Spool, EnumPortsNegotiatesTheSize) {
  monitor_.script("ports=LUMO1,LUMO2\n");
  // The count starts at 7 so that the check for 0 proves the failing call wrote it.
  DWORD needed = 0, count = 7;
  EXPECT_FALSE(EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count));
  EXPECT_EQ(last_error(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(count, 0u);
  // More than the two records must be asked for, because the strings they point to go into the
  // same buffer.
  ASSERT_GT(needed, 2 * sizeof(PORT_INFO_2W));
  std::vector<BYTE> buf(needed);
  DWORD again = 0;
  // One byte too few is the closest miss. It must fail like an empty buffer and ask for the same
  // size again.
  EXPECT_FALSE(EnumPortsW(nullptr, 2, buf.data(), needed - 1, &again, &count));
  EXPECT_EQ(last_error(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(again, needed);
  ASSERT_TRUE(EnumPortsW(nullptr, 2, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 2u);
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(ports[0].pPortName), u"LUMO1");
  EXPECT_EQ(std::u16string(ports[1].pPortName), u"LUMO2");
  EXPECT_EQ(std::u16string(ports[1].pMonitorName), u"Test Monitor");
  EXPECT_EQ(ports[0].fPortType, PORT_TYPE_WRITE);
  // The strings must lie behind the two records and before the end of the buffer. A pointer
  // elsewhere would mean that the monitor's own addresses leaked through to the caller.
  for (auto* s : {ports[0].pPortName, ports[1].pDescription}) {
    EXPECT_GE(reinterpret_cast<const BYTE*>(s), buf.data() + 2 * sizeof(PORT_INFO_2W));
    EXPECT_LT(reinterpret_cast<const BYTE*>(s), buf.data() + needed);
  }
  EXPECT_FALSE(EnumPortsW(nullptr, 3, buf.data(), needed, &needed, &count));
  EXPECT_EQ(last_error(), ERROR_INVALID_LEVEL);
  // The spooler asked the monitor the same way: first with no buffer.
  EXPECT_NE(monitor_.calls().find("EnumPorts level=2 cb=0"), std::string::npos);
}

// A printer whose driver's description names forms is offered them as printer
// forms once it is added; a form of that name already there stays as it was, and
// a driver without a description brings none.
TEST_F(Spool, AddingAPrinterOffersItsDriversForms) {
  const std::string desc = "C:\\Windows\\System32\\label.desc";
  // The form sizes are in tenths of a millimetre, while the API counts in thousandths, so
  // 1680x5000 must come back as 168000 by 500000. MasterUnits plays no part in this.
  ASSERT_TRUE(write_file_atomic(desc, "MasterUnits=600\nResolution=8:200\nMaxPaperWidth=1680\nMaxPaperLength=5000\n"
                                      "BlockStart=<\nBlockEnd=>\nForm=Label Maximum:1680x5000\nForm=Kept:500x300\n"));
  // The driver finds its description through this value. The path holds %WINDIR%, so the forms
  // turn up only if that is expanded.
  ASSERT_EQ(reg_set_string(HKEY_LOCAL_MACHINE, std::u16string(kPrinterDriversKey) + u"Label Driver", kDriverDataFileValue,
                           u"%WINDIR%\\System32\\label.desc"),
            ERROR_SUCCESS);
  // Spelled in lower case, while the description says "Kept", so the match has to ignore case. The
  // sizes differ too (40000 here, 500 * 100 = 50000 there), so an overwritten form would show.
  std::u16string kept = u"kept";
  FORM_INFO_1W user_form{FORM_USER, kept.data(), {40000, 20000}, {0, 0, 40000, 20000}};
  {
    Printer server(u"", SERVER_ALL_ACCESS);
    ASSERT_TRUE(AddFormW(server.h, 1, reinterpret_cast<LPBYTE>(&user_form)));
  }
  // Lists the forms afresh at each call. The names are copied out because pName points into buf,
  // which is gone on return: use the string of each pair, never the pName of its record.
  auto forms = [] {
    Printer server(u"");
    std::vector<BYTE> buf(65536);
    DWORD needed = 0, count = 0;
    EXPECT_TRUE(EnumFormsW(server.h, 1, buf.data(), static_cast<DWORD>(buf.size()), &needed, &count));
    std::vector<FORM_INFO_1W> out(reinterpret_cast<const FORM_INFO_1W*>(buf.data()),
                                  reinterpret_cast<const FORM_INFO_1W*>(buf.data()) + count);
    std::vector<std::pair<std::u16string, FORM_INFO_1W>> named;
    for (const auto& f : out) named.emplace_back(f.pName, f);
    return named;
  };
  const std::size_t before = forms().size();
  ASSERT_TRUE(add_printer(u"No description", u"TEST1"));  // "Test Driver" has none
  EXPECT_EQ(forms().size(), before);

  // add_printer always names "Test Driver", so this printer has to be built by hand to get the
  // other driver.
  std::u16string name = u"Labels", port = u"TEST1", driver = u"Label Driver";
  PRINTER_INFO_2W info{};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  ASSERT_NE(h, nullptr);
  ClosePrinter(h);
  const auto after = forms();
  // One more, not two: "Label Maximum" is new, while "Kept" must not appear beside "kept".
  ASSERT_EQ(after.size(), before + 1);
  const auto added = std::find_if(after.begin(), after.end(), [](const auto& f) { return f.first == u"Label Maximum"; });
  ASSERT_NE(added, after.end());
  const FORM_INFO_1W& largest = added->second;
  EXPECT_EQ(largest.Flags, FORM_PRINTER);
  EXPECT_EQ(largest.Size.cx, 168000);
  EXPECT_EQ(largest.Size.cy, 500000);
  EXPECT_EQ(largest.ImageableArea.right, 168000);
  EXPECT_EQ(largest.ImageableArea.bottom, 500000);
  const auto old = std::find_if(after.begin(), after.end(), [](const auto& f) { return f.first == u"kept"; });
  ASSERT_NE(old, after.end());
  EXPECT_EQ(old->second.Size.cx, 40000);
  EXPECT_EQ(old->second.Flags, FORM_USER);
}

TEST_F(Spool, FormsAddReadChangeDeleteAndLast) {
  std::u16string name = u"Orvanta Maximum";
  // Sizes are in thousandths of a millimetre, so this is 104 mm wide and 999 mm long.
  FORM_INFO_1W form{FORM_USER, name.data(), {104000, 999000}, {0, 0, 104000, 999000}};
  {
    Printer server(u"", SERVER_ALL_ACCESS);
    // Opened with the default PRINTER_ACCESS_USE, which is not enough to add a form.
    Printer reader(u"");
    ASSERT_NE(server.h, nullptr);
    EXPECT_FALSE(AddFormW(reader.h, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_EQ(last_error(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(AddFormW(server.h, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_FALSE(AddFormW(server.h, 1, reinterpret_cast<LPBYTE>(&form)));
    EXPECT_EQ(last_error(), ERROR_FILE_EXISTS);

    // In order: no width, a left edge below zero, a right edge one unit past the paper's 104000,
    // and a left edge (50) beyond the right one (40).
    const RECTL bad_areas[] = {{0, 0, 0, 100}, {-1, 0, 100, 100}, {0, 0, 104001, 100}, {50, 0, 40, 100}};
    std::u16string other = u"Other";
    for (const RECTL& area : bad_areas) {
      FORM_INFO_1W f{FORM_USER, other.data(), {104000, 999000}, area};
      EXPECT_FALSE(AddFormW(server.h, 1, reinterpret_cast<LPBYTE>(&f)));
      EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
    }
  }

  restart();
  Printer after(u"", SERVER_ALL_ACCESS);
  DWORD needed = 0;
  // Looked up in lower case. The name that comes back must keep the spelling it was added with.
  EXPECT_FALSE(GetFormW(after.h, u"orvanta maximum", 1, nullptr, 0, &needed));
  EXPECT_EQ(last_error(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetFormW(after.h, u"orvanta maximum", 1, buf.data(), needed, &needed));
  const auto* got = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
  EXPECT_EQ(std::u16string(got->pName), name);
  EXPECT_EQ(got->Size.cx, 104000);
  EXPECT_EQ(got->Size.cy, 999000);

  DWORD count = 0;
  EnumFormsW(after.h, 1, nullptr, 0, &needed, &count);
  // Refilling the buffer ends the use of got, which pointed into it.
  buf.assign(needed, 0);
  ASSERT_TRUE(EnumFormsW(after.h, 1, buf.data(), needed, &needed, &count));
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buf.data());
  // 13 built-in forms and the one added above. The built-in ones come first in order of their
  // paper size code, counted from 1, so code 9 is at index 8 and the added form is last at index
  // 13.
  ASSERT_EQ(count, 14u);
  EXPECT_EQ(std::u16string(forms[8].pName), u"A4");  // paper size code 9
  EXPECT_EQ(forms[8].Size.cx, 210000);
  EXPECT_EQ(forms[8].Flags, FORM_BUILTIN);
  EXPECT_EQ(std::u16string(forms[13].pName), name);

  form.Size = {80000, 120000};
  form.ImageableArea = {0, 0, 80000, 120000};
  ASSERT_TRUE(SetFormW(after.h, name.c_str(), 1, reinterpret_cast<LPBYTE>(&form)));
  // The buffer still has the size of the whole list, which is ample for one form.
  ASSERT_TRUE(GetFormW(after.h, name.c_str(), 1, buf.data(), static_cast<DWORD>(buf.size()), &needed));
  EXPECT_EQ(reinterpret_cast<const FORM_INFO_1W*>(buf.data())->Size.cx, 80000);
  // A built-in form cannot be deleted, not even through a handle with full access.
  EXPECT_FALSE(DeleteFormW(after.h, u"A4"));
  EXPECT_EQ(last_error(), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(DeleteFormW(after.h, name.c_str()));
  EXPECT_FALSE(GetFormW(after.h, name.c_str(), 1, buf.data(), static_cast<DWORD>(buf.size()), &needed));
  EXPECT_EQ(last_error(), ERROR_INVALID_FORM_NAME);
}

TEST_F(Spool, PrintersAreCheckedAndKeepTheirDataAcrossARestart) {
  EXPECT_FALSE(add_printer(u"P1", u"NOPORT"));
  EXPECT_EQ(last_error(), ERROR_UNKNOWN_PORT);
  EXPECT_FALSE(add_printer(u"a\\b", u"TEST1"));
  EXPECT_EQ(last_error(), ERROR_INVALID_PRINTER_NAME);
  std::vector<BYTE> dm = make_devmode(u"Orvanta Maximum");
  ASSERT_TRUE(add_printer(u"P1", u"TEST1", as_devmode(dm)));
  // Printer names are compared without regard to case, so "p1" is a duplicate of "P1".
  EXPECT_FALSE(add_printer(u"p1", u"TEST1"));
  EXPECT_EQ(last_error(), ERROR_PRINTER_ALREADY_EXISTS);

  const std::u16string guid = u"{01234567-89AB-CDEF-0123-456789ABCDEF}";
  const auto* guid_bytes = reinterpret_cast<const BYTE*>(guid.c_str());
  // The size is in bytes and includes the terminating zero: 38 characters and the zero make 39 * 2
  // = 78.
  const DWORD guid_size = static_cast<DWORD>((guid.size() + 1) * 2);
  {
    Printer user(u"P1");
    // The printer data calls return their error directly, so last_error is not asked here.
    EXPECT_EQ(SetPrinterDataW(user.h, u"OrvantaID", REG_SZ, guid_bytes, guid_size), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetPrinterW(user.h, 0, nullptr, PRINTER_CONTROL_PAUSE));
    EXPECT_EQ(last_error(), ERROR_ACCESS_DENIED);
    Printer admin(u"P1", PRINTER_ALL_ACCESS);
    EXPECT_EQ(SetPrinterDataW(admin.h, u"OrvantaID", REG_SZ, guid_bytes, guid_size), ERROR_SUCCESS);
    // The printer is left paused on purpose: its status is checked after the restart.
    EXPECT_TRUE(SetPrinterW(admin.h, 0, nullptr, PRINTER_CONTROL_PAUSE));
  }
  restart();
  Printer p(u"P1");
  DWORD type = 0, needed = 0;
  BYTE small[8];
  // Eight bytes are too few for the 78 stored. The call answers ERROR_MORE_DATA, where GetPrinterW
  // says ERROR_INSUFFICIENT_BUFFER, and still reports the full size.
  EXPECT_EQ(GetPrinterDataW(p.h, u"OrvantaID", &type, small, sizeof small, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, guid_size);
  std::vector<BYTE> data(needed);
  ASSERT_EQ(GetPrinterDataW(p.h, u"OrvantaID", &type, data.data(), needed, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(data.data())), guid);
  EXPECT_EQ(GetPrinterDataW(p.h, u"Missing", &type, data.data(), needed, &needed), ERROR_FILE_NOT_FOUND);

  EXPECT_FALSE(GetPrinterW(p.h, 2, nullptr, 0, &needed));
  EXPECT_EQ(last_error(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(p.h, 2, buf.data(), needed, &needed));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(std::u16string(info->pPortName), u"TEST1");
  EXPECT_EQ(std::u16string(info->pDriverName), u"Test Driver");
  EXPECT_TRUE(info->Status & PRINTER_STATUS_PAUSED);
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_EQ(std::memcmp(info->pDevMode, dm.data(), dm.size()), 0);

  Printer admin(u"P1", PRINTER_ALL_ACCESS);
  // Edits the record just read and passes it back, so the fields not touched keep their present
  // values. The new strings are locals outside the buffer and must live until the calls are done.
  auto* change = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  std::u16string comment = u"by the door", bad_port = u"NOPORT";
  change->pComment = comment.data();
  ASSERT_TRUE(SetPrinterW(admin.h, 2, buf.data(), 0));
  // The record still holds the comment that was accepted, so the unknown port is the only thing
  // that can make this call fail.
  change->pPortName = bad_port.data();
  EXPECT_FALSE(SetPrinterW(admin.h, 2, buf.data(), 0));
  EXPECT_EQ(last_error(), ERROR_UNKNOWN_PORT);
  // The comment has grown since needed was measured, by 11 characters or 22 bytes, and the extra
  // 64 bytes leave room for it.
  std::vector<BYTE> now(needed + 64);
  ASSERT_TRUE(GetPrinterW(p.h, 2, now.data(), static_cast<DWORD>(now.size()), &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<const PRINTER_INFO_2W*>(now.data())->pComment), comment);
  EXPECT_EQ(std::u16string(reinterpret_cast<const PRINTER_INFO_2W*>(now.data())->pPortName), u"TEST1");
  ASSERT_TRUE(DeletePrinter(admin.h));
  // The name must be gone at once, although p and admin still hold handles to the printer.
  HANDLE gone = nullptr;
  EXPECT_FALSE(OpenPrinterW(u"P1", &gone, nullptr));
  EXPECT_EQ(last_error(), ERROR_INVALID_PRINTER_NAME);
}

TEST_F(Spool, XcvAndPortDialogsReachTheMonitor) {
  HANDLE xcv = nullptr;
  PRINTER_DEFAULTSW admin{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  ASSERT_TRUE(OpenPrinterW(u",XcvMonitor Test Monitor", &xcv, &admin));
  WCHAR out[64] = {};
  // The status starts at 99, so finding ERROR_SUCCESS there proves that it was written.
  DWORD needed = 0, status = 99;
  ASSERT_TRUE(XcvDataW(xcv, u"MonitorUI", nullptr, 0, reinterpret_cast<PBYTE>(out), sizeof out, &needed, &status));
  EXPECT_EQ(status, ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(out), u"testmon.so");
  // Ten characters and the zero, two bytes each.
  EXPECT_EQ(needed, 22u);
  // The monitor compares the data name exactly. XcvDataW itself still succeeds, because the
  // request got through: the monitor's refusal comes back in status.
  ASSERT_TRUE(XcvDataW(xcv, u"monitorui", nullptr, 0, reinterpret_cast<PBYTE>(out), sizeof out, &needed, &status));
  EXPECT_EQ(status, ERROR_INVALID_DATA);
  ClosePrinter(xcv);
  HANDLE none = nullptr;
  EXPECT_FALSE(OpenPrinterW(u",XcvMonitor Nobody", &none, &admin));

  // The dialogs run in the caller's process, from the module the monitor names.
  ASSERT_TRUE(AddPortW(nullptr, nullptr, u"Test Monitor"));
  ASSERT_TRUE(ConfigurePortW(nullptr, nullptr, u"TEST1"));
  // The monitor logs the process its dialog functions run in, so finding this process's id shows
  // where they were called.
  const std::string pid = std::to_string(::getpid());
  const std::string calls = monitor_.calls();
  EXPECT_NE(calls.find("AddPortUI Test Monitor pid=" + pid), std::string::npos);
  EXPECT_NE(calls.find("ConfigurePortUI TEST1 pid=" + pid), std::string::npos);
  EXPECT_NE(calls.find("XcvClosePort"), std::string::npos);
}

}  // namespace
