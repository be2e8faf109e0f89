// The job handler's spooler queries over GetJobW, GetFormW and EnumFormsW, each
// with the spooler's size negotiation; the printer is closed on every way out.
#include "handler/spooler_job_calls.h"

#include <vector>

#include "platform/winspool.h"

namespace {

// An open spooler printer, closed when it goes.
class PrinterHandle {
 public:
  // The view need not end in a null character, so the name is copied before its c_str() goes to
  // the spooler. A failed open leaves a null handle, which the queries test through get() before
  // they ask anything.
  explicit PrinterHandle(std::u16string_view name) {
    std::u16string n(name);
    if (!platform::OpenPrinterW(n.c_str(), &handle_, nullptr)) handle_ = nullptr;
  }
  ~PrinterHandle() {
    if (handle_) platform::ClosePrinter(handle_);
  }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Runs `call(buffer, size, &needed)` with 16384 bytes first, then the size asked for.
template <class Call>
bool negotiate(std::vector<BYTE>* buffer, Call call) {
  // A first buffer of 16384 bytes usually saves the second call. With needed at 20000 the buffer
  // grows to that and the call runs once more; if the data has grown again by then, that call
  // fails and so does the query.
  buffer->assign(16384, 0);
  DWORD needed = 0;
  if (call(buffer->data(), static_cast<DWORD>(buffer->size()), &needed)) return true;
  // A needed size that already fits, such as 0, means the call failed for a reason other than
  // space, so a retry would not help.
  if (needed <= buffer->size()) return false;
  buffer->assign(needed, 0);
  return call(buffer->data(), needed, &needed);
}

// Stops at the null or after max characters, so a fixed array such as dmFormName is not read past
// its end even when it is full. A null text gives an empty string.
std::u16string copyOf(const char16_t* text, std::size_t max) {
  std::u16string out;
  for (std::size_t i = 0; text && i < max && text[i]; ++i) out.push_back(text[i]);
  return out;
}

}  // namespace

bool SpoolerJobCalls::jobStatus(std::u16string_view printer, DWORD jobId, DWORD* status) {
  PrinterHandle p(printer);
  if (!p.get()) return false;
  std::vector<BYTE> buffer;
  if (!negotiate(&buffer, [&](BYTE* b, DWORD n, DWORD* need) { return platform::GetJobW(p.get(), jobId, 1, b, n, need); }))
    return false;
  *status = reinterpret_cast<const JOB_INFO_1W*>(buffer.data())->Status;
  return true;
}

bool SpoolerJobCalls::jobDevMode(std::u16string_view printer, DWORD jobId, bool* present, JobDevMode* mode) {
  PrinterHandle p(printer);
  if (!p.get()) return false;
  std::vector<BYTE> buffer;
  if (!negotiate(&buffer, [&](BYTE* b, DWORD n, DWORD* need) { return platform::GetJobW(p.get(), jobId, 2, b, n, need); }))
    return false;
  // pDevMode points into the buffer, which goes when the method returns, so the values are copied
  // out.
  const DEVMODEW* dm = reinterpret_cast<const JOB_INFO_2W*>(buffer.data())->pDevMode;
  *present = dm != nullptr;
  // A job without a device mode is still a success: *present is false and *mode stays untouched.
  if (!dm) return true;
  mode->fields = dm->dmFields;
  mode->paperSize = dm->dmPaperSize;
  mode->paperLength = dm->dmPaperLength;
  mode->paperWidth = dm->dmPaperWidth;
  mode->orientation = dm->dmOrientation;
  mode->formName = copyOf(dm->dmFormName, CCHFORMNAME);
  return true;
}

bool SpoolerJobCalls::form(std::u16string_view printer, std::u16string_view name, JobForm* form) {
  PrinterHandle p(printer);
  if (!p.get()) return false;
  std::u16string n(name);
  std::vector<BYTE> buffer;
  if (!negotiate(&buffer,
                 [&](BYTE* b, DWORD s, DWORD* need) { return platform::GetFormW(p.get(), n.c_str(), 1, b, s, need); }))
    return false;
  const auto* f = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  form->name = copyOf(f->pName, 1024);
  form->width = f->Size.cx;
  form->length = f->Size.cy;
  return true;
}

bool SpoolerJobCalls::forms(std::u16string_view printer, std::vector<JobForm>* forms) {
  PrinterHandle p(printer);
  if (!p.get()) return false;
  std::vector<BYTE> buffer;
  // Captured by reference, so a second call overwrites what the first one left here.
  DWORD count = 0;
  if (!negotiate(&buffer,
                 [&](BYTE* b, DWORD s, DWORD* need) { return platform::EnumFormsW(p.get(), 1, b, s, need, &count); }))
    return false;
  // Cleared only after the query succeeded; a failure leaves the caller's list as it was.
  forms->clear();
  const auto* f = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) forms->push_back({copyOf(f[i].pName, 1024), f[i].Size.cx, f[i].Size.cy});
  return true;
}
