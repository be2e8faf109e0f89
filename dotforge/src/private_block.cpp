#include "private_block.h"

#include <algorithm>
#include <cstring>

namespace dotforge {

void write_default_block(OemPrivateBlock* out) {
  out->header.dwSize = sizeof(OemPrivateBlock);
  out->header.dwSignature = kOemSignature;
  out->header.dwVersion = kOemVersion;
  out->data = 0;
}

void convert_block(const OemPrivateBlock* in, OemPrivateBlock* out) {
  if (!in || !out) return;
  out->data = 0;
  if (in->header.dwSignature == out->header.dwSignature) {
    // The size fields come from whoever stored the settings; a block never holds
    // more than its own 16 bytes, whatever they claim.
    DWORD n = std::min({in->header.dwSize, out->header.dwSize, static_cast<DWORD>(sizeof(OemPrivateBlock))});
    std::memmove(out, in, n);
  } else {
    out->header.dwSignature = kOemSignature;
  }
  out->header.dwVersion = kOemVersion;
  out->header.dwSize = sizeof(OemPrivateBlock);
}

}  // namespace dotforge
