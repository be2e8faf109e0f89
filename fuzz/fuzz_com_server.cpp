// The object layer's serving end: a connection with one exported object receives
// any bytes as messages from its client (calls, releases, replies, refusals) and
// decodes the calls' arguments for every method of the object's interface.
#include <chrono>
#include <cstdint>
#include <thread>

#include "com_peer.h"
#include "fuzz_support.h"
#include "test_object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    fuzz::ComPeer peer;
    auto* object = new TestObject;
    object->AddRef();
    peer.Conn().export_object(static_cast<ITestObject*>(object), platform::com::info_of<ITestObject>());
    object->Release();  // the export holds the client's reference
    peer.Start();
    peer.Write(std::string_view(reinterpret_cast<const char*>(data), size));
    peer.Finish();
  }
  // Calls still running on the worker pool end with their connection; the next
  // input starts when every object of this one has gone.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_test_objects_live.load() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return 0;
}
