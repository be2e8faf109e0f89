// com_test_client: a client process for the tests. It creates a test object and
// reports on standard output, one line each:
//
//   com_test_client hold      "ready <server pid> <serial>", then waits to be killed
//   com_test_client hammer    16 threads x 300 calls; "ok <server pid> <serial>" or "wrong <n>"
//   com_test_client create    "hr <HRESULT in hex>" of one creation, then ends
//   com_test_client static    one call through a proxy held in a static, "called", then
//                             returns from main: the proxy is released at process exit
//   com_test_client idle N K  holds N connections to the server that never send a
//                             thing; once the server has ended K of them, "dropped K"
//                             and the creation as "create" does (retried while the
//                             server answers "busy"), then waits to be killed
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/unix_socket.h"
#include "test_object.h"

using namespace platform;

namespace {

// The "idle" mode: idle connections, the server's drops counted, then a creation.
int hold_idle(int count, int expect_dropped) {
  std::vector<pollfd> idle;
  for (int i = 0; i < count; ++i) {
    int fd = unix_connect(com::class_socket_path(CLSID_TestObject));
    if (fd < 0) {
      std::printf("connect-failed %d\n", i);
      return 1;
    }
    idle.push_back({fd, POLLIN, 0});
  }
  // A connection the server ended is readable (its end, or the refusal before it).
  int dropped = 0;
  while (dropped < expect_dropped) {
    if (::poll(idle.data(), idle.size(), -1) < 0) continue;
    for (pollfd& p : idle) {
      if (p.fd >= 0 && p.revents) {
        ::close(p.fd);
        p.fd = -1;
        ++dropped;
      }
    }
  }
  std::printf("dropped %d\n", dropped);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComPtr<ITestObject> obj;
  HRESULT hr = RPC_E_SERVERCALL_RETRYLATER;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (hr == RPC_E_SERVERCALL_RETRYLATER && std::chrono::steady_clock::now() < until) {
    hr = create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &obj);
    if (hr == RPC_E_SERVERCALL_RETRYLATER) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::printf("hr %08x\n", static_cast<unsigned>(hr));
  std::fflush(stdout);
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "idle" && argc > 3) return hold_idle(std::atoi(argv[2]), std::atoi(argv[3]));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ComPtr<ITestObject> obj;
  HRESULT hr = create_instance(CLSID_TestObject, CLSCTX_LOCAL_SERVER, &obj);
  if (mode == "create") {
    std::printf("hr %08x\n", static_cast<unsigned>(hr));
    std::fflush(stdout);
    return 0;
  }
  if (FAILED(hr)) {
    std::printf("failed %08x\n", static_cast<unsigned>(hr));
    std::fflush(stdout);
    return 1;
  }
  DWORD pid = 0;
  LONG live = 0, serial = 0;
  obj->GetInfo(&pid, &live, &serial);
  if (mode == "static") {
    // Released by the static's destructor, after this thread's thread-locals are gone.
    static ComPtr<ITestObject> held;
    held = std::move(obj);
    LONG sum = 0;
    std::printf("%s\n", held->Add(2, 3, &sum) == S_OK && sum == 5 ? "called" : "call-failed");
    std::fflush(stdout);
    return 0;
  }
  if (mode == "hold") {
    std::printf("ready %u %d\n", pid, serial);
    std::fflush(stdout);
    for (;;) ::pause();
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        LONG sum = 0;
        if (obj->Add(t * 100000, i, &sum) != S_OK || sum != t * 100000 + i) ++wrong;
        const std::string bytes = std::string("T\0", 2) + std::to_string(t * 1000 + i);
        Bstr in = Bstr::from_bytes(bytes);
        Bstr out;
        if (obj->Echo(in.get(), out.put()) != S_OK || out.bytes() != bytes) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  if (wrong) {
    std::printf("wrong %d\n", wrong.load());
  } else {
    std::printf("ok %u %d\n", pid, serial);
  }
  std::fflush(stdout);
  obj.reset();
  CoUninitialize();
  return 0;
}
