// fake_device_server: a local server of the communication server's class (or, with
// --compact, the compact-printer server's) built only for tests. Every call is
// appended to <root>/fake_server_calls.txt ("SendRequest <telegram hex>", ...);
// replies are the hex lines of <root>/fake_server_replies.txt in order, then a
// positive acknowledgement. It ends with its last object.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "linkhost/tavo_driver_communication.h"
#include "platform/apartment.h"
#include "platform/com_object.h"
#include "platform/com_runtime.h"
#include "platform/files.h"
#include "platform/message_queue.h"
#include "platform/text.h"
#include "slimhost/slimhost_communication.h"

namespace {

// Unlock posts WM_QUIT to this thread's queue. main fills it in before it registers the factory,
// so the id is in place before a client can create and release an object.
DWORD g_loop_thread = 0;
// Guards both the call file and g_next_reply. It is not recursive, so record and nextReply must
// not call each other while holding it.
std::mutex g_lock;
std::size_t g_next_reply = 0;

class Module : public platform::ComModule {
 public:
  // The decision rests on the result of this very decrement, kept in a local; reaching zero ends
  // the loop in main.
  LONG Unlock() override {
    LONG n = --lock_count_;
    if (n == 0) platform::PostThreadMessage(g_loop_thread, WM_QUIT, 0, 0);
    return n;
  }
};
Module g_module;

std::string rootFile(const char* name) { return platform::machine_root() + "/" + name; }

// The temporary stream closes at the end of the statement, so the line is written out before the
// lock is released and before the recorded call returns.
void record(const std::string& line) {
  std::lock_guard<std::mutex> g(g_lock);
  std::ofstream(rootFile("fake_server_calls.txt"), std::ios::app) << line << "\n";
}

std::string hexOf(const char* bytes, std::size_t n) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    // Without the unsigned cast a negative char would be sign-extended: byte 9C would print as
    // FFFFFF9C and not fit the buffer.
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", static_cast<unsigned char>(bytes[i]));
    out += b;
  }
  return out;
}

// The file is read anew on each call while the index stays in memory, so lines appended during a
// run are still served. A blank line uses up a turn and gives an empty reply.
std::string nextReply() {
  std::lock_guard<std::mutex> g(g_lock);
  std::ifstream in(rootFile("fake_server_replies.txt"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string hex = g_next_reply < lines.size() ? lines[g_next_reply++] : "00 00 00 00 41 00 00 00";
  std::string bytes;
  // Steps over two digits and one separator: "41 00" is read at 0 and 3.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Holds what both interfaces share; CreateReceiveQueue differs in its parameters, so each derived
// class supplies its own.
template <class I>
class Server : public platform::ComObject<I> {
 public:
  HRESULT Open(BSTR device, BSTR client, LONG* handle, LONG* state) override {
    record("Open " + platform::utf16_to_utf8(std::u16string_view(device, platform::SysStringLen(device))) + " " +
           platform::utf16_to_utf8(std::u16string_view(client, platform::SysStringLen(client))));
    *handle = 7;
    *state = 0;
    return S_OK;
  }
  HRESULT Close(LONG, LONG* state) override {
    record("Close");
    *state = 0;
    return S_OK;
  }
  HRESULT SendRequest(LONG, LONG* receive, BSTR tel, LONG, LONG* err) override {
    // The BSTR carries raw bytes here, not UTF-16: a text header, a zero byte, then the binary
    // telegram.
    const char* bytes = reinterpret_cast<const char*>(tel);
    const std::size_t total = platform::SysStringByteLen(tel);
    const std::size_t nul = std::strlen(bytes);
    // Skips the leading letter and stops at the first non-digit, so a header "C8A1" gives 8. A
    // digit must follow the letter, or stoul throws.
    const std::size_t length = std::stoul(std::string(bytes + 1, nul - 1));
    // The announced length is capped at the bytes really present after the zero byte.
    record(std::string("SendRequest ") + std::string(bytes, nul) + " " +
           hexOf(bytes + nul + 1, std::min(length, total - nul - 1)));
    *receive = 3;
    *err = 0;
    return S_OK;
  }
  HRESULT ReceiveResponse(LONG, LONG, BSTR* tel, LONG* more, LONG, LONG* err) override {
    record("ReceiveResponse");
    const std::string reply = nextReply();
    // An eight-byte reply becomes "C8A1", a zero byte and the eight bytes, 13 in all. The zero is
    // added as its own string because a literal would end at it.
    const std::string s = "C" + std::to_string(reply.size()) + "A1" + std::string(1, '\0') + reply;
    *tel = platform::SysAllocStringByteLen(s.data(), static_cast<UINT>(s.size()));
    *more = 0;
    *err = 0;
    return S_OK;
  }
  HRESULT Abort(LONG, LONG, LONG* err) override {
    record("Abort");
    *err = 0;
    return S_OK;
  }
  // 155 is positive, so SUCCEEDED accepts it; only a comparison with S_OK tells it apart. The out
  // parameters stay untouched and nothing is recorded.
  HRESULT DeleteReceiveQueue(LONG, LONG, LONG*) override { return 155; }
  HRESULT ReceiveSpontaneous(LONG, LONG, BSTR*, LONG, LONG*) override { return 155; }
  HRESULT SendAck(LONG, BSTR, LONG*) override { return 155; }
  HRESULT GetDeviceInformation(LONG, LONG level, BSTR* info, LONG* err) override {
    record("GetDeviceInformation " + std::to_string(level));
    const LONG v = 1000;
    *info = platform::SysAllocStringByteLen(reinterpret_cast<const char*>(&v), 4);
    *err = 0;
    return S_OK;
  }
};

class MainServer : public Server<ITavoDriverCommunication> {
 public:
  HRESULT CreateReceiveQueue(LONG, BSTR, LONG, BSTR, LONG*, LONG*) override { return 155; }
};
class CompactServer : public Server<ISlimhostCommunication> {
 public:
  HRESULT CreateReceiveQueue(LONG, BSTR, const USHORT*, SHORT, LONG*, LONG*) override { return 155; }
};

}  // namespace

int main(int argc, char** argv) {
  g_loop_thread = platform::GetCurrentThreadId();
  const bool compact = argc > 1 && std::strcmp(argv[1], "--compact") == 0;
  if (FAILED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
  platform::ComPtr<IClassFactory> factory;
  if (compact) {
    factory = platform::ComPtr<IClassFactory>(new platform::ClassFactory<CompactServer>(&g_module));
  } else {
    factory = platform::ComPtr<IClassFactory>(new platform::ClassFactory<MainServer>(&g_module));
  }
  DWORD cookie = 0;
  if (FAILED(platform::CoRegisterClassObject(compact ? CLSID_SlimhostCommunication : CLSID_TavoDriverCommunication,
                                             factory.get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
    return 4;
  }
  MSG msg;
  // The body is empty because the loop only waits; GetMessage returns zero on WM_QUIT.
  while (platform::GetMessage(&msg)) {
  }
  platform::CoRevokeClassObject(cookie);
  platform::CoUninitialize();
  return 0;
}
