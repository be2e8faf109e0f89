// The calling end of the object layer against a peer that answers with the fuzz
// input: the peer's answer (the input) is in the socket, and the peer's sending
// ended, before a proxy for the peer's object 1 makes one call. The call finds
// its reply there, or a partial or foreign one and then the end of the
// connection; whatever the answer holds, the call must return, with out values
// the caller can free. The call's number on a new connection is always the same,
// so a reply in the input can answer it. Nothing waits: a client's connection is
// read only by its callers, and all the call reads is already there.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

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
  peer.Write(answer);
  peer.EndSending();
  call(proxy);
  proxy->Release();
}

}  // namespace fuzz
