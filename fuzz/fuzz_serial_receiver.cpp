// The serial receive state machines (device protocol, scanner, terminal, height
// gauge) fed with any sequence of characters and time-outs, on links whose
// settings come from the link file (with and without check character, dialog 2,
// another converter). Between characters the input may also play the sender's
// part: a client telegram queued for sending, or the head of the response or send
// queue taken. No sender thread runs, so nothing can reach a queue while the
// receiver looks into it, and its looks do not wait.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "links/serial/com_protocol.h"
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

// The marker byte, followed by what it stands for: 0 a time-out, 1 the client
// telegram queued for sending (when it is not queued already), 2 the sender takes
// the response queue's head, 3 the sender takes the send queue's head (a client
// telegram taken is sent and gone); any other byte the marker character itself.
constexpr std::uint8_t kMarker = 0xFE;
enum : std::uint8_t { kTimeOut = 0, kQueueClient = 1, kTakeResponse = 2, kTakeSend = 3 };

// The line kinds whose link starts a sender, which gives the event telegrams
// their codes (the device protocol and the terminal).
bool HasSender(INT kind) { return kind == 1 || kind == 4; }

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
  if (HasSender(link.GetKind())) {
    for (SHORT code = 1; code <= TAVO_EVENT_TELS; ++code) ComEventTel(link, code)->eventCode = code;
  }
  CTavoTel client;
  client.eventCode = SND_EV_TEL;
  auto receiver = std::make_unique<CComReceiver>();
  receiver->SetLink(&link);
  receiver->SetDeliver([](CTavoTel* tel) { FreeTel(tel); });
  receiver->SetQueueWait(0);
  // A stop requested up front makes the receiver's pauses return at once; Feed
  // does not look at it.
  receiver->RequestTermination();
  receiver->Begin();
  while (!in.Empty()) {
    const std::uint8_t c = in.Byte();
    if (c != kMarker) {
      receiver->Feed(c, false);
      continue;
    }
    switch (in.Byte()) {
      case kTimeOut: receiver->Feed(c, true); break;
      case kQueueClient:
        if (!client.queueName) link.PutSendTel(&client);
        break;
      case kTakeResponse: link.GetResponse(0); break;
      case kTakeSend: link.GetSendTel(0); break;
      default: receiver->Feed(c, false); break;
    }
  }
  // What the receiver posted and asked is taken away: event telegrams belong to
  // the link and the client telegram to this input.
  while (link.GetResponse(0)) {
  }
  while (link.GetSendTel(0)) {
  }
  return 0;
}
