// The spooler's request dispatcher: requests of any bytes from one client handle
// (the same bytes a remote client sends through the object layer), each an
// operation and its arguments, read against the bytes really there. A reply
// always begins with its result; the handle's state is ended with the input.
//
// Input: steps of [operation][length][arguments]. Adding a monitor is left out:
// it loads the module the request names, which is its job, not a parse. Forms
// an input added are deleted after it, so the spooler's state stays that of a
// fresh one.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "fuzz_support.h"
#include "spool_records.h"
#include "spool_wire.h"
#include "spooler.h"

namespace {

using platform::spooler::Op;

platform::spooler::Spooler* g_spooler = nullptr;

std::string Request(Op op, const std::function<void(platform::spooler::Writer&)>& arguments = {}) {
  platform::spooler::Writer w;
  w.u32(static_cast<DWORD>(op));
  if (arguments) arguments(w);
  return std::move(w.bytes());
}

// Deletes the forms users added, through an administrator's handle.
void DeleteUserForms() {
  platform::spooler::Session admin;
  g_spooler->handle(admin, Request(Op::kOpenPrinter, [](platform::spooler::Writer& w) {
    w.text(u"").u32(SERVER_ACCESS_ADMINISTER).blob(nullptr, 0);
  }));
  const std::string reply = g_spooler->handle(admin, Request(Op::kEnumForms));
  platform::spooler::Reader r(reply);
  if (r.u32() != ERROR_SUCCESS) abort();
  const auto forms = platform::spooler::decode_list<platform::spooler::FormRecord>(r);
  if (!r.ok() || !r.at_end()) abort();  // the list is read back whole
  for (const auto& form : forms) {
    if (form.flags & FORM_BUILTIN) continue;
    g_spooler->handle(admin, Request(Op::kDeleteForm, [&](platform::spooler::Writer& w) { w.text(form.name); }));
  }
  g_spooler->close_session(admin);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  g_spooler = new platform::spooler::Spooler;
  platform::spooler::Spooler::set_local(g_spooler);
  g_spooler->start();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  platform::spooler::Session session;
  bool formsChanged = false;
  for (int step = 0; step < 16 && !in.Empty(); ++step) {
    DWORD op = in.Byte() % (static_cast<DWORD>(Op::kJobOutcome) + 2);
    if (op == static_cast<DWORD>(Op::kAddMonitor)) op = static_cast<DWORD>(Op::kEnumMonitors);
    formsChanged = formsChanged || op == static_cast<DWORD>(Op::kAddForm);
    std::string request(reinterpret_cast<const char*>(&op), sizeof op);
    request += in.Take(in.Byte());
    const std::string reply = g_spooler->handle(session, request);
    if (reply.size() < sizeof(DWORD)) abort();
  }
  g_spooler->close_session(session);
  if (formsChanged) DeleteUserForms();
  return 0;
}
