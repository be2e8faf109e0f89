// The communication server's settings files of any bytes: the device file, the
// link file and the modem file, read by the driver settings, by a device section
// with the link settings its type picks, by a serial link's settings, or by a
// modem. Each input takes one of these readers (the input's first byte chooses),
// as every value they read reads its whole file again.
#include <cstdint>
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
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t reader = in.Byte();
  const std::string_view device = in.Take(in.Word());
  const std::string_view link = in.Take(in.Word());
  const std::string_view modem = in.Rest();
  if (!platform::write_file_atomic(g_devicePath, device) || !platform::write_file_atomic(g_linkPath, link) ||
      !platform::write_file_atomic(g_modemPath, modem)) {
    return 0;
  }

  // The section of the device file the reader takes: the first, second, ... one.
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
      CTavoConfigDevice settings;
      settings.Read(name.c_str());
      CTavoConfigLinkCom com(nullptr, name, settings.GetTyp());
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
