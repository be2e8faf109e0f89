// Bytes received on the direct serial line through the frame decoder (widening,
// start and end signs), and the same bytes as a request text through the
// simulated set-up target's model, which answers whatever a host sends it.
#include <cstdint>
#include <string>

#include "pelkdriver/telegram.h"
#include "setup_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static nsKelvPelkDriver::CTelegram telegram;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::int32_t count = std::int32_t(size);
  std::u16string text;
  telegram.Convert_2_App(bytes.data(), &count, text);
  std::u16string stripped;
  telegram.StripReceiveString(std::u16string(data, data + size), stripped);

  sim::SetupModel model;
  model.Answer(bytes);
  return 0;
}
