// Telegrams in tests: an owning holder that gives the telegram back to the pool,
// and the bytes of a telegram as a vector to compare with expected bytes.
#pragma once
#include <memory>
#include <vector>

#include "platform/wintypes.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

namespace testkit {

using Bytes = std::vector<BYTE>;

struct TelDeleter {
  void operator()(CTavoTel* tel) const { FreeTel(tel); }
};
using TelPtr = std::unique_ptr<CTavoTel, TelDeleter>;

// The telegram's bytes from byte 0 to its data length.
inline Bytes TelBytes(const CTavoTel& tel) { return Bytes(tel.Buffer(), tel.Buffer() + tel.DataLength()); }

// The bytes written so far, from byte 0 to the write cursor.
inline Bytes WrittenBytes(const CTavoTel& tel) { return Bytes(tel.Buffer(), tel.Buffer() + tel.WriteOffset()); }

// A pool telegram holding four zero header bytes and then `body`, as received.
inline TelPtr TelFromBody(const Bytes& body) {
  Bytes all(4, 0);
  all.insert(all.end(), body.begin(), body.end());
  TelPtr tel(TavoCreateTel(1, WORD(all.size())));
  if (tel) tel->SetContent(all.data(), all.size());
  return tel;
}

}  // namespace testkit
