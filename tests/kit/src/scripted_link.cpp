// The scripted line (see scripted_link.h).
#include "testkit/scripted_link.h"

#include <chrono>
#include <memory>

#include "linkhost/tavo_driver_results.h"
#include "links/tavo_link_factory.h"
#include "tavo_tel.h"
#include "tavo_tel_codes.h"
#include "tavo_tel_mgr.h"

namespace testkit {

namespace {
// Init starts one thread per link, and that thread plays the device: it takes a telegram from the
// send queue, records it in the shared script, releases the sender with a result and then forwards
// a reply as if it had been received. Exit ends the thread and stops the queue. ScriptedLinkTypes
// registers creators with the link factory, so the code under test gets these links without
// knowing it.
constexpr WORD kReplySize = 200;
}  // namespace

std::vector<WORD> LineScript::Commands() {
  std::lock_guard guard(lock);
  std::vector<WORD> out;
  for (const auto& s : sent) out.push_back(s.first);
  return out;
}

bool PrinterAnswer(const LineScript& script, WORD command, const std::string& /*text*/, CTavoTel& reply) {
  if (command == TAVO_CMD_SOFTWARE_VERSION) {
    if (script.versionReply == TAVO_CMD_SOFTWARE_VERSION) {
      reply.PutTCom(TAVO_CMD_SOFTWARE_VERSION, script.versionText.c_str(), 0);
    } else {
      reply.PutWCom(script.versionReply, TAVO_CMD_SOFTWARE_VERSION);
    }
  } else if (command == TAVO_CMD_WEIGHT_DIM) {
    reply.PutWCom(TAVO_CMD_WEIGHT_DIM, 5);
  } else {
    reply.PutWCom(TAVO_CMD_ACK, command);
  }
  return true;
}

// The thread uses this object's members, so it has to be joined before they are destroyed.
ScriptedLink::~ScriptedLink() { Exit(); }

WORD ScriptedLink::Init() {
  thread_ = std::thread([this] { Run(); });
  return TAVO_RC_OK;
}

WORD ScriptedLink::Exit() {
  // After a join the thread is no longer joinable, so a second Exit, such as the destructor's,
  // skips this part.
  if (thread_.joinable()) {
    stop_ = true;
    // The flag is set before the wake-up: a thread woken first could find it still false and go
    // back to its endless wait.
    WakeSender();
    thread_.join();
  }
  StopSendQueue();
  return TAVO_RC_OK;
}

void ScriptedLink::Run() {
  while (!stop_) {
    if (script_->stalled) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    CTavoTel* tel = GetSendTel(INFINITE);
    if (!tel || IsMarkerTel(tel)) continue;
    if (script_->stalled) {
      SendQueue().PutHead(tel);  // taken while the line went quiet: it waits again
      continue;
    }
    WORD command = 0;
    std::string text;
    tel->StartRead();
    tel->GetWord(&command);
    if (command == TAVO_CMD_SOFTWARE_VERSION) tel->GetTxt(text);
    // Both bytes are copied while the telegram is still this thread's; the reply needs them after
    // the sender has it back.
    const BYTE to = tel->Buffer()[3];
    const BYTE from = tel->Buffer()[2];
    {
      // Recorded before the sender is released, so a test whose send has returned already finds
      // the command in the list.
      std::lock_guard guard(script_->lock);
      script_->sent.emplace_back(command, text);
    }
    const bool silent = script_->silent;
    // Hands the telegram back to its waiting sender; no touching it after this.
    tel->sendResult = silent ? TAVO_RC_TRANSFER : TAVO_RC_OK;
    tel->PostSendEvent();
    if (silent) continue;
    CTavoTel* reply = CreateTel(nullptr, nullptr, 0, kReplySize);
    if (!reply) continue;
    const bool answered =
        script_->answer ? script_->answer(command, text, *reply) : PrinterAnswer(*script_, command, text, *reply);
    if (!answered) {
      FreeTel(reply);
      continue;
    }
    reply->PrepareToSend(to, from);
    ForwardReceivedTel(reply);
  }
}

ScriptedLinkTypes::ScriptedLinkTypes(LineScript& script, std::initializer_list<INT> types) : types_(types) {
  for (INT type : types_) {
    // The creator holds the script by reference and each link keeps its address, so the script
    // must outlive them all.
    CTavoLinkFactory::GetInstance().SetLinkCreator(
        type, [&script](CTavoConfigLink& s) { return std::make_unique<ScriptedLink>(&s, &script); });
  }
}

ScriptedLinkTypes::~ScriptedLinkTypes() {
  for (INT type : types_) CTavoLinkFactory::GetInstance().SetLinkCreator(type, nullptr);
}

}  // namespace testkit
