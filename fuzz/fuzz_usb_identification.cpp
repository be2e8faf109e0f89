// The USB link's reading of what a printer sends: the expected length of a
// telegram from its first bytes, and the identification answer.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "links/usb/usb_telegram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UsbExpectedLength(data, size);
  std::string text;
  if (UsbReadIdentification(data, size, &text) && text.size() > TAVO_USB_IDENTIFICATION_MAX) abort();
  return 0;
}
