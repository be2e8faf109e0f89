// The calling end of the object layer against a peer that answers with the fuzz
// input: a proxy for the peer's object 1 makes one call on its own thread; the
// peer reads the call, then sends the input as its answer and ends. Whatever the
// answer holds, the call must return, with out values the caller can free.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "com_peer.h"
#include "fuzz_support.h"

namespace fuzz {

template <class I>
void CallAgainstPeer(std::string_view answer, const std::function<void(I*)>& call) {
  ComPeer peer;
  peer.Start();
  void* p = nullptr;
  if (!peer.Conn().import_object(1, platform::com::info_of<I>(), &p) || !p) return;
  I* proxy = static_cast<I*>(p);
  std::thread caller([&] { call(proxy); });
  std::string message;
  peer.ReadMessage(&message);  // the call, so the answer comes after it
  peer.Write(answer);
  peer.Finish();
  caller.join();
  proxy->Release();
}

}  // namespace fuzz
