// The serial receive state machines (device protocol, scanner, terminal, height
// gauge) fed with any sequence of characters and time-outs, on links whose
// settings come from the link file (with and without check character, dialog 2,
// another converter).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "links/serial/com_receiver.h"
#include "settings/config_files.h"
#include "settings/config_link_com.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "links/serial/tavo_link_com.h"
#include "tavo_tel_mgr.h"

namespace {

// One settings object per line kind and link-file section.
std::vector<std::unique_ptr<CTavoConfigLinkCom>> g_settings;

// The marker byte: followed by 0 it stands for a time-out, by anything else for
// the marker character itself.
constexpr std::uint8_t kMarker = 0xFE;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  TavoTelMgrInit();
  const std::string linkFile = TavoConfigFilePath(kTavoLinkFileName).value_or("");
  platform::create_directories(ReplaceFileName(linkFile, ""));
  platform::write_file_atomic(linkFile,
                              "[COM1]\r\n"
                              "[COM2]\r\nLrc=0\r\n"
                              "[COM3]\r\nDialog=2\r\n"
                              "[COM4]\r\nKonverter=2\r\nLrc=0\r\nDialog=2\r\n");
  for (INT kind : {1, 3, 4, 6}) {
    for (INT port = 1; port <= 4; ++port) {
      auto s = std::make_unique<CTavoConfigLinkCom>(nullptr, "Fuzz", kind);
      s->SetNummer(port);
      s->Read();
      g_settings.push_back(std::move(s));
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  CTavoConfigLinkCom& settings = *g_settings[in.Byte() % g_settings.size()];
  CTavoLinkCom link(&settings);
  auto receiver = std::make_unique<CComReceiver>();
  receiver->SetLink(&link);
  receiver->SetDeliver([](CTavoTel* tel) { FreeTel(tel); });
  // A stop requested up front makes the receiver's pauses return at once; Feed
  // does not look at it.
  receiver->RequestTermination();
  receiver->Begin();
  while (!in.Empty()) {
    std::uint8_t c = in.Byte();
    bool timedOut = false;
    if (c == kMarker) {
      const std::uint8_t next = in.Byte();
      timedOut = next == 0;
    }
    receiver->Feed(c, timedOut);
  }
  // The sender is not running: what the receiver posted and asked is taken away.
  // Event telegrams belong to the link (and each waits in a queue at most once).
  while (link.GetResponse(0)) {
  }
  while (link.GetSendTel(0)) {
  }
  return 0;
}
