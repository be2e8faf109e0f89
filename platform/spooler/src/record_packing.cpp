// Record packing for the client calls (see record_packing.h). One Packer runs
// twice over the same values: once measuring, once writing, so the size answered
// with 122 is exactly the size the second call uses.
#include "record_packing.h"

#include <ctime>
#include <cstring>
#include <type_traits>

namespace platform::spooler {

// The bytes must reach dmFields before the two lengths are read, and they are copied out because
// data may be unaligned. A dmSize of 220 with a dmDriverExtra of 100 gives 320; with only 300
// bytes available the answer is 0. Spare bytes after the device mode are accepted, so a caller
// wanting an exact fit compares the result with its own size.
std::size_t devmode_length(const BYTE* data, std::size_t available) {
  if (!data || available < offsetof(DEVMODEW, dmFields)) return 0;
  WORD size = 0, extra = 0;
  std::memcpy(&size, data + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, data + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  std::size_t total = std::size_t{size} + extra;
  if (size < offsetof(DEVMODEW, dmFields) || total > available) return 0;
  return total;
}

std::u16string from_wide(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

namespace {

// Fills one buffer from both ends: fixed records from the start, variable data from the end down.
// It begins in measuring mode, where str and devmode only add to used_ and return null; after
// begin_write the same calls copy and return real pointers. Both passes must ask for the same
// values, or the second could need more room than was measured.
class Packer {
 public:
  Packer(BYTE* buf, DWORD cb, std::size_t fixed) : buf_(buf), cb_(cb), fixed_(fixed), tail_(cb) {}
  // Switches to writing when everything fits; answers whether it does.
  bool begin_write() {
    if (!buf_ || needed() > cb_) return false;
    writing_ = true;
    tail_ = cb_;
    used_ = 0;
    return true;
  }
  DWORD needed() const { return static_cast<DWORD>(fixed_ + used_); }
  BYTE* record(std::size_t offset) { return buf_ + offset; }

  // The size includes the terminator: "RAW" takes (3 + 1) * 2 = 8 bytes and is counted as 9 with
  // the possible padding byte.
  LPWSTR str(const std::u16string& s) { return reinterpret_cast<LPWSTR>(place(s.data(), (s.size() + 1) * 2, 2, true)); }
  LPDEVMODEW devmode(const std::vector<BYTE>& dm) {
    if (dm.empty()) return nullptr;
    return reinterpret_cast<LPDEVMODEW>(place(dm.data(), dm.size(), 8, false));
  }

 private:
  BYTE* place(const void* data, std::size_t n, std::size_t align, bool terminate) {
    // Measuring counts the worst-case padding, so writing always fits.
    used_ += n + align - 1;
    if (!writing_) return nullptr;
    // Rounds the start down to the alignment: with tail_ at 101 an 8-byte string starts at 92 and
    // one byte stays unused. The offset is aligned, not the address, so the pointers are aligned
    // only if the buffer is.
    std::size_t at = (tail_ - n) & ~(align - 1);
    tail_ = at;
    if (terminate) {
      std::memcpy(buf_ + at, data, n - 2);
      buf_[at + n - 2] = 0;
      buf_[at + n - 1] = 0;
    } else {
      std::memcpy(buf_ + at, data, n);
    }
    return buf_ + at;
  }
  BYTE* buf_;
  std::size_t cb_;
  std::size_t fixed_;
  std::size_t tail_;
  std::size_t used_ = 0;
  bool writing_ = false;
};

// tm counts years from 1900 and months from 0, so 86400 becomes 1970-01-02 with wDayOfWeek 5, a
// Friday. The time stays UTC and wMilliseconds stays 0.
SYSTEMTIME to_systemtime(std::int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  return st;
}

// Runs `fill(packer, index)` for every item, measuring then writing; the record
// it answers is the item's fixed record, written in place on the writing pass.
template <typename Item, typename Fill>
DWORD pack(const std::vector<Item>& items, BYTE* buf, DWORD cbBuf, Fill fill) {
  using Record = std::invoke_result_t<Fill&, Packer&, std::size_t>;
  Packer p(buf, cbBuf, sizeof(Record) * items.size());
  // This pass is only for counting; the records it returns hold null pointers and are dropped.
  for (std::size_t i = 0; i < items.size(); ++i) fill(p, i);
  // Has to be read here, because begin_write sets the count back to zero for the second pass.
  const DWORD needed = p.needed();
  if (!p.begin_write()) return needed;
  std::memset(buf, 0, sizeof(Record) * items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Record r = fill(p, i);
    std::memcpy(p.record(i * sizeof r), &r, sizeof r);
  }
  return needed;
}

// A level-1 record of one name (ports, monitors).
template <typename Info, typename Item>
DWORD pack_names(const std::vector<Item>& items, BYTE* buf, DWORD cbBuf) {
  return pack(items, buf, cbBuf, [&](Packer& p, std::size_t i) { return Info{p.str(items[i].name)}; });
}

// The fields JOB_INFO_1W and JOB_INFO_2W share.
template <typename Info>
void unpack_job_fields(const BYTE* record, JobRecord* out) {
  Info r;
  // Copied to a local, as a BYTE pointer promises no alignment. Only the fields below are taken;
  // id, user, printer and the rest of out keep their values.
  std::memcpy(&r, record, sizeof r);
  out->status = r.Status;
  out->status_text = from_wide(r.pStatus);
  out->document = from_wide(r.pDocument);
  out->priority = r.Priority;
  out->position = r.Position;
}

}  // namespace

// The pack functions do not check the level themselves: pack_jobs packs anything but 1 as level 2,
// and so does pack_printers with anything but 4. Callers have to ask these functions first.
bool job_level_valid(DWORD level) { return level == 1 || level == 2; }
bool printer_level_valid(DWORD level) { return level == 2 || level == 4; }
bool port_level_valid(DWORD level) { return level == 1 || level == 2; }
bool monitor_level_valid(DWORD level) { return level == 1 || level == 2; }

DWORD pack_jobs(const std::vector<JobRecord>& jobs, DWORD level, BYTE* buf, DWORD cbBuf) {
  if (level == 1) {
    return pack(jobs, buf, cbBuf, [&](Packer& p, std::size_t i) {
      const JobRecord& j = jobs[i];
      JOB_INFO_1W r{};
      r.JobId = j.id;
      r.pPrinterName = p.str(j.printer);
      r.pMachineName = p.str(j.machine);
      r.pUserName = p.str(j.user);
      r.pDocument = p.str(j.document);
      r.pDatatype = p.str(j.datatype);
      // Without a text pStatus is null and not an empty string, so that a reader goes by the
      // Status bits.
      r.pStatus = j.status_text.empty() ? nullptr : p.str(j.status_text);
      r.Status = j.status;
      r.Priority = j.priority;
      r.Position = j.position;
      r.TotalPages = j.pages;
      r.Submitted = to_systemtime(j.submitted);
      return r;
    });
  }
  return pack(jobs, buf, cbBuf, [&](Packer& p, std::size_t i) {
    const JobRecord& j = jobs[i];
    JOB_INFO_2W r{};
    r.JobId = j.id;
    r.pPrinterName = p.str(j.printer);
    r.pMachineName = p.str(j.machine);
    r.pUserName = p.str(j.user);
    r.pDocument = p.str(j.document);
    // A JobRecord names no separate person to notify, so the user's name serves here too and is
    // placed in the buffer a second time.
    r.pNotifyName = p.str(j.user);
    r.pDatatype = p.str(j.datatype);
    r.pPrintProcessor = p.str(u"winprint");
    r.pParameters = p.str(u"");
    r.pDriverName = p.str(j.driver);
    r.pDevMode = p.devmode(j.devmode);
    r.pStatus = j.status_text.empty() ? nullptr : p.str(j.status_text);
    r.Status = j.status;
    r.Priority = j.priority;
    r.Position = j.position;
    r.TotalPages = j.pages;
    r.Size = j.size;
    r.Submitted = to_systemtime(j.submitted);
    return r;
  });
}

DWORD pack_printers(const std::vector<PrinterRecord>& printers, DWORD level, BYTE* buf, DWORD cbBuf) {
  if (level == 4) {
    return pack(printers, buf, cbBuf, [&](Packer& p, std::size_t i) {
      PRINTER_INFO_4W r{};
      r.pPrinterName = p.str(printers[i].name);
      r.Attributes = printers[i].attributes;
      return r;
    });
  }
  return pack(printers, buf, cbBuf, [&](Packer& p, std::size_t i) {
    const PrinterRecord& pr = printers[i];
    // PrinterRecord holds no priority, so both priorities are fixed at 1 below, and members not
    // assigned, such as pServerName, stay null or 0 from this initialiser.
    PRINTER_INFO_2W r{};
    r.pPrinterName = p.str(pr.name);
    r.pShareName = p.str(u"");
    r.pPortName = p.str(pr.port);
    r.pDriverName = p.str(pr.driver);
    r.pComment = p.str(pr.comment);
    r.pLocation = p.str(pr.location);
    r.pDevMode = p.devmode(pr.devmode);
    r.pSepFile = p.str(u"");
    r.pPrintProcessor = p.str(u"winprint");
    r.pDatatype = p.str(pr.datatype);
    r.pParameters = p.str(u"");
    r.Attributes = pr.attributes;
    r.Priority = 1;
    r.DefaultPriority = 1;
    r.Status = pr.status;
    r.cJobs = pr.jobs;
    return r;
  });
}

DWORD pack_forms(const std::vector<FormRecord>& forms, BYTE* buf, DWORD cbBuf) {
  return pack(forms, buf, cbBuf, [&](Packer& p, std::size_t i) {
    const FormRecord& f = forms[i];
    FORM_INFO_1W r{};
    r.Flags = f.flags;
    r.pName = p.str(f.name);
    r.Size = {f.cx, f.cy};
    r.ImageableArea = {f.left, f.top, f.right, f.bottom};
    return r;
  });
}

DWORD pack_ports(const std::vector<PortRecord>& ports, DWORD level, BYTE* buf, DWORD cbBuf) {
  if (level == 1) {
    return pack_names<PORT_INFO_1W>(ports, buf, cbBuf);
  }
  return pack(ports, buf, cbBuf, [&](Packer& p, std::size_t i) {
    PORT_INFO_2W r{};
    r.pPortName = p.str(ports[i].name);
    r.pMonitorName = p.str(ports[i].monitor);
    r.pDescription = p.str(ports[i].description);
    r.fPortType = ports[i].type;
    return r;
  });
}

DWORD pack_monitors(const std::vector<MonitorRecord>& monitors, DWORD level, BYTE* buf, DWORD cbBuf) {
  if (level == 1) {
    return pack_names<MONITOR_INFO_1W>(monitors, buf, cbBuf);
  }
  return pack(monitors, buf, cbBuf, [&](Packer& p, std::size_t i) {
    MONITOR_INFO_2W r{};
    r.pName = p.str(monitors[i].name);
    r.pEnvironment = p.str(monitors[i].environment);
    r.pDLLName = p.str(monitors[i].dll);
    return r;
  });
}

// No buffer length comes with the pointer, so the header's own sizes decide how much is copied:
// dmSize plus the driver's private bytes. The caller must pass a device mode whose declared bytes
// are all readable. Null, or a dmSize that does not reach dmFields, gives an empty vector, which
// the records use for no device mode.
std::vector<BYTE> devmode_bytes(const DEVMODEW* dm) {
  if (!dm) return {};
  const auto* p = reinterpret_cast<const BYTE*>(dm);
  std::size_t n = std::size_t{dm->dmSize} + dm->dmDriverExtra;
  if (dm->dmSize < offsetof(DEVMODEW, dmFields)) return {};
  return std::vector<BYTE>(p, p + n);
}

// The record must really be the structure its level names; anything but 1 is read as JOB_INFO_2W,
// so the level has to be checked before.
void unpack_job(DWORD level, const BYTE* record, JobRecord* out) {
  if (level == 1) {
    unpack_job_fields<JOB_INFO_1W>(record, out);
  } else {
    unpack_job_fields<JOB_INFO_2W>(record, out);
  }
}

// The strings are copied, so the caller's record may go away afterwards. status and jobs in out
// are left as they were.
void unpack_printer(const PRINTER_INFO_2W* r, PrinterRecord* out) {
  out->name = from_wide(r->pPrinterName);
  out->port = from_wide(r->pPortName);
  out->driver = from_wide(r->pDriverName);
  out->comment = from_wide(r->pComment);
  out->location = from_wide(r->pLocation);
  // A null datatype becomes RAW, while an empty string is kept as given.
  out->datatype = r->pDatatype ? from_wide(r->pDatatype) : u"RAW";
  out->attributes = r->Attributes;
  out->devmode = devmode_bytes(r->pDevMode);
}

void unpack_form(const FORM_INFO_1W* r, FormRecord* out) {
  out->name = from_wide(r->pName);
  out->flags = r->Flags;
  out->cx = r->Size.cx;
  out->cy = r->Size.cy;
  out->left = r->ImageableArea.left;
  out->top = r->ImageableArea.top;
  out->right = r->ImageableArea.right;
  out->bottom = r->ImageableArea.bottom;
}

}  // namespace platform::spooler
