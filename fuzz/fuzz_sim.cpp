// The simulated devices' own parsers: a request telegram of any bytes answered by
// the device core, the raw telegram readers the simulators share, hex text, and a
// line of a device script.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "sim/device_core.h"
#include "sim/telegram_bytes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  const std::uint16_t code = in.Word();
  const std::string_view rest = in.Rest();
  const sim::Bytes bytes(rest.begin(), rest.end());
  switch (mode % 3) {
    case 0: {
      sim::CommandOf(bytes);
      sim::IsWrite(bytes);
      sim::CommandData(bytes);
      sim::FindText(bytes, code);
      sim::HasOperand(bytes, code);
      sim::DeviceCore core;
      for (const sim::Bytes& reply : core.HandleRequest(bytes)) sim::CommandOf(reply);
      core.TakeSpontaneous();
      break;
    }
    case 1:
      sim::FromHex(rest, (code & 1) != 0);
      break;
    default: {
      sim::DeviceCore core;
      std::string error;
      core.ApplyScriptLine(std::string(rest), &error);
      core.SetAnswerDelay(0);  // a script may ask for answers seconds late
      core.HandleRequest(sim::TelegramBuilder(code, 1, 2).Build());
      break;
    }
  }
  return 0;
}
