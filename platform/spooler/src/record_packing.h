// Packing the spooler's values into a caller's buffer as the Windows records: the
// record array at the start, strings and device modes copied downwards from the
// end of the buffer. Every pack function first measures; when the buffer is
// smaller than needed nothing is written and the caller answers 122 with the size.
#pragma once
#include <vector>

#include "platform/winspool_types.h"
#include "spool_records.h"

namespace platform::spooler {

// Bytes needed for `count` records of `level`, or 0 for a level the kind lacks.
// pack_* answer the bytes needed; they write only when it fits in cbBuf.
DWORD pack_jobs(const std::vector<JobRecord>& jobs, DWORD level, BYTE* buf, DWORD cbBuf);
DWORD pack_printers(const std::vector<PrinterRecord>& printers, DWORD level, BYTE* buf, DWORD cbBuf);
DWORD pack_forms(const std::vector<FormRecord>& forms, BYTE* buf, DWORD cbBuf);
DWORD pack_ports(const std::vector<PortRecord>& ports, DWORD level, BYTE* buf, DWORD cbBuf);
DWORD pack_monitors(const std::vector<MonitorRecord>& monitors, DWORD level, BYTE* buf, DWORD cbBuf);

bool job_level_valid(DWORD level);
bool printer_level_valid(DWORD level);
bool port_level_valid(DWORD level);
bool monitor_level_valid(DWORD level);

// The records back to values (SetJobW, SetPrinterW, AddPrinterW, AddFormW, AddMonitorW).
std::u16string from_wide(LPCWSTR s);
void unpack_job(DWORD level, const BYTE* record, JobRecord* out);
void unpack_printer(const PRINTER_INFO_2W* record, PrinterRecord* out);
void unpack_form(const FORM_INFO_1W* record, FormRecord* out);
std::vector<BYTE> devmode_bytes(const DEVMODEW* dm);

}  // namespace platform::spooler
