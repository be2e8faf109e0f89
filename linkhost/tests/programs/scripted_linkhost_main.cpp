// linkhost_scripted: the communication server program for the process tests,
// with the serial link replaced by a scripted line inside the process: every
// request is reported sent and answered at once (0x970C with the version text
// "7.40", any other command with itself and the value 5), except a read of 0x0121:
// reported sent, never answered.
#include <atomic>
#include <memory>
#include <thread>

#include "server/linkhost_server.h"
#include "links/tavo_link.h"
#include "links/tavo_link_factory.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

namespace {

class ScriptedLine : public CTavoLink {
 public:
  explicit ScriptedLine(CTavoConfigLink* settings) : CTavoLink(settings) {}
  ~ScriptedLine() override { Exit(); }
  WORD Init() override {
    thread_ = std::thread([this] { Run(); });
    return 0;
  }
  WORD Exit() override {
    if (thread_.joinable()) {
      stop_ = true;
      WakeSender();
      thread_.join();
    }
    StopSendQueue();
    return 0;
  }

 private:
  void Run() {
    while (!stop_) {
      CTavoTel* tel = GetSendTel(INFINITE);
      if (!tel || IsMarkerTel(tel)) continue;
      WORD command = 0;
      tel->StartRead();
      tel->GetWord(&command);
      const BYTE to = tel->Buffer()[3];
      const BYTE from = tel->Buffer()[2];
      tel->sendResult = 0;
      tel->PostSendEvent();  // the telegram is its sender's again
      if (command == 0x0121) continue;
      CTavoTel* reply = CreateTel(nullptr, nullptr, 0, 200);
      if (!reply) continue;
      if (command == 0x970C) {
        reply->PutTCom(0x970C, "7.40", 0);
      } else {
        reply->PutWCom(command, 5);
      }
      reply->PrepareToSend(to, from);
      ForwardReceivedTel(reply);
    }
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void RegisterScriptedLine() {
  CTavoLinkFactory::GetInstance().SetLinkCreator(
      TAVO_LINK_SERIAL, [](CTavoConfigLink& s) { return std::make_unique<ScriptedLine>(&s); });
}

}  // namespace

int main(int argc, char** argv) { return LinkhostMain(LinkhostCommandLine(argc, argv), RegisterScriptedLine); }
