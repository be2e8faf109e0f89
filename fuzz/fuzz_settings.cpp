// The communication server's settings files of any bytes: the device file, the
// link file and the modem file, read by the driver settings, by a device section
// with the link settings its type picks, by a serial link of each line kind, or
// by a modem. Each input takes one of these readers (its first byte chooses), as
// every value they read reads its whole file again.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "settings/config_device.h"
#include "settings/config_driver.h"
#include "settings/config_files.h"
#include "settings/config_link.h"
#include "settings/config_link_com.h"
#include "settings/config_modem.h"
#include "links/profibus/config_link_pb.h"
#include "links/serial/serial_link_kinds.h"
#include "links/tcp/config_link_tcp.h"
#include "links/usb/config_link_usb.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "tavo_tel_mgr.h"

namespace {

std::string g_devicePath, g_linkPath, g_modemPath;
std::string g_deviceNative, g_linkNative, g_modemNative;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  TavoTelMgrInit();
  // Every kind's settings class, as the server registers them.
  RegisterModemLinkSettings();
  RegisterProfibusLinkSettings();
  RegisterTcpLinkSettings();
  RegisterUsbLinkSettings();
  g_devicePath = TavoConfigFilePath(kTavoDeviceFileName).value_or("");
  g_linkPath = TavoConfigFilePath(kTavoLinkFileName).value_or("");
  g_modemPath = TavoConfigFilePath(kTavoModemFileName).value_or("");
  platform::create_directories(ReplaceFileName(g_devicePath, ""));
  g_deviceNative = platform::to_native_path(g_devicePath);
  g_linkNative = platform::to_native_path(g_linkPath);
  g_modemNative = platform::to_native_path(g_modemPath);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t reader = in.Byte();
  // Each file at most 1 KiB: the server's files are a few hundred bytes, and a
  // longer one is read the same way, only slower (every value read parses it).
  constexpr std::size_t kMaxFile = 1024;
  const std::string_view device = in.Take(std::min<std::size_t>(in.Word(), kMaxFile));
  const std::string_view link = in.Take(std::min<std::size_t>(in.Word(), kMaxFile));
  const std::string_view modem = in.Take(kMaxFile);
  // Plain writes: the server only reads these files.
  for (const auto& [path, bytes] : {std::pair{&g_deviceNative, device}, {&g_linkNative, link}, {&g_modemNative, modem}}) {
    std::ofstream(*path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The section the reader takes: the first, second, ... one of the device file.
  const std::size_t which = (reader >> 2) % 4;
  std::string name;
  if ((reader & 3) == 1 || (reader & 3) == 2) {
    const std::vector<std::string> names = platform::profile_section_names(g_devicePath);
    if (names.empty()) return 0;
    name = names[which % names.size()];
  }
  switch (reader & 3) {
    case 0: {
      CTavoConfigDriver driver;
      driver.Read();
      break;
    }
    case 1: {
      CTavoConfigDevice settings;
      settings.Read(name.c_str());
      std::unique_ptr<CTavoConfigLink> linkSettings = CTavoConfigLink::Create(nullptr, &settings);
      if (linkSettings) linkSettings->Read();
      break;
    }
    case 2: {
      // A serial line of each kind (device protocol, scanner, terminal, gauge).
      static const INT kKinds[] = {1, 3, 4, 6};
      CTavoConfigLinkCom com(nullptr, name, kKinds[(reader >> 4) % 4]);
      com.SetNummer(static_cast<INT>(which + 1));
      com.Read();
      break;
    }
    default: {
      CTavoConfigModem m(static_cast<INT>(which % 3));
      m.Read();
      break;
    }
  }
  return 0;
}
