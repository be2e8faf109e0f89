// The compact printer's protocol engine: request telegrams of any bytes turned
// into the printer's byte frames, and the printer's answers of any bytes read on
// a serial line (byte by byte) and over USB (in blocks). Every request must end,
// and every reply filed for it can be fetched and freed.
//
// Input: a byte choosing the line, then steps of [length][request operands]
// [length][printer's answer bytes], each request a read (even length byte) or a
// write (odd).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>

#include "common/slim_errors.h"
#include "engine/lumo58_mon.h"
#include "fuzz_support.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

namespace {

// A port whose printer answers from the input; with nothing left to read, a
// serial read times out and a USB read fails, at once.
class InputPort : public CLumo58Serial {
 public:
  explicit InputPort(bool usb) { usb_ = usb; }
  std::deque<BYTE> input;

  WORD Init() override {
    fileHandle_ = 0x1234;
    return 0;
  }
  DWORD Write(const BYTE*, DWORD count, DWORD, WORD* result) override {
    *result = 0;
    return count;
  }
  DWORD Read(BYTE* buffer, DWORD count, DWORD, WORD* result) override {
    if (input.empty() || count == 0) {
      *result = usb_ ? SLIM_ERR_IO : SLIM_ERR_TIMEOUT;
      return 0;
    }
    const DWORD n = usb_ ? std::min<DWORD>(count, static_cast<DWORD>(input.size())) : 1;
    std::copy(input.begin(), input.begin() + n, buffer);
    input.erase(input.begin(), input.begin() + n);
    *result = 0;
    return n;
  }
  WORD Purge() override { return 0; }
  WORD Exit() override { return 0; }
  WORD Set(int, LONG) override { return 0; }
  WORD GetBaudRate(DWORD* rate) override {
    *rate = 115200;
    return 0;
  }
};

struct Engine {
  InputPort* port;
  std::unique_ptr<CLumo58Mon> engine;
};

// One engine per line for the whole run: a printer's start-up (finding its mode,
// with pauses for the printer) runs once, as it does for a server's device; the
// image set-up and offsets an engine keeps carry over from one input to the next
// as they do from one request to the next.
Engine MakeEngine(bool usb) {
  auto port = std::make_unique<InputPort>(usb);
  Engine e{port.get(), nullptr};
  e.engine = std::make_unique<CLumo58Mon>(Lumo58DeviceInfo{"FUZZ", usb ? 2 : 1, 1, {}}, std::move(port));
  if (e.engine->Init() != 0) abort();
  // The start-up, with the printer in industrial mode: the status read's poll and
  // the status queries answered.
  e.port->input = {0x17, 'K', 0x40, 0x17, 'K', 0x40, 0x17};
  CTavoTel* request = TavoCreateTel(0, 16);
  const BYTE status[] = {0, 0, 0x11, 0x22, 0x32, 0x03};
  request->SetContent(status, sizeof status);
  DWORD handle = 0;
  e.engine->Send(&handle, request, 2000);
  FreeTel(request);
  if (handle) e.engine->Abort(handle);
  return e;
}

Engine g_engines[2];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  TavoTelMgrInit();
  g_engines[0] = MakeEngine(false);
  g_engines[1] = MakeEngine(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  Engine& e = g_engines[in.Byte() & 1];
  for (int step = 0; step < 4 && !in.Empty(); ++step) {
    const std::uint8_t length = in.Byte();
    const std::string_view operands = in.Take(length >> 1);
    const std::string_view answer = in.Take(in.Byte());
    e.port->input.assign(answer.begin(), answer.end());

    const WORD access = length & 1;
    CTavoTel* request = TavoCreateTel(access, static_cast<WORD>(operands.size() + 16));
    if (!request) abort();
    std::string content("\x00\x00\x11\x22", 4);
    content += operands;
    request->SetContent(content.data(), content.size());
    // A short time-out: a printer answering busy is polled again after 10 ms
    // until the request's time is up.
    DWORD handle = 0;
    e.engine->Send(&handle, request, 1);
    FreeTel(request);
    if (handle != 0) {
      CTavoTel* reply = nullptr;
      bool more = true;
      if (e.engine->ReceiveResponse(handle, &reply, &more) != 0 || !reply || more) abort();
      FreeTel(reply);
    }
    if (e.engine->PendingReplies() != 0) abort();
  }
  return 0;
}
