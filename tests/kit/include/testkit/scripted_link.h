// A scripted line for the communication server's tests and test programs: a link
// whose thread takes each telegram from its send queue, records its command (and
// the text operand of a version request), reports it sent (or given up with 105
// on a silent line) and hands the device the answer its script gives.
//
// Library `testkit_links` (it reaches the server's internal link headers).
#pragma once
#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "links/tavo_link.h"
#include "platform/wintypes.h"

class CTavoTel;

namespace testkit {

// The answer to a request with `command` (and `text`, the text operand of a
// version request): writes it into `reply`, an empty telegram, and answers true;
// false for no answer.
using LineAnswer = std::function<bool(WORD command, const std::string& text, CTavoTel& reply)>;

// What the scripted line does, shared by all its links.
struct LineScript {
  bool silent = false;               // every telegram is given up with 105
  std::atomic<bool> stalled{false};  // the line takes no telegram at all
  // The printer's answer to a version request: the version text, or this command
  // with the value 0x970C when it is not 0x970C.
  std::string versionText = "7.40";
  WORD versionReply = 0x970C;
  // The answers; null: the printer's (PrinterAnswer).
  LineAnswer answer;

  std::mutex lock;
  std::vector<std::pair<WORD, std::string>> sent;  // command and text operand ("" for none)

  // The commands sent so far, in order.
  std::vector<WORD> Commands();
};

// The printer's answers: 0x970C gets the version text, 0x0120 the value 5,
// anything else an acknowledgement 0x4100 with the command as its value.
bool PrinterAnswer(const LineScript& script, WORD command, const std::string& text, CTavoTel& reply);

class ScriptedLink : public CTavoLink {
 public:
  ScriptedLink(CTavoConfigLink* settings, LineScript* script) : CTavoLink(settings), script_(script) {}
  ~ScriptedLink() override;
  WORD Init() override;
  WORD Exit() override;

 private:
  void Run();

  LineScript* script_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Makes the link factory create scripted links of `script` for the link types
// from construction to destruction.
class ScriptedLinkTypes {
 public:
  ScriptedLinkTypes(LineScript& script, std::initializer_list<INT> types);
  ~ScriptedLinkTypes();
  ScriptedLinkTypes(const ScriptedLinkTypes&) = delete;
  ScriptedLinkTypes& operator=(const ScriptedLinkTypes&) = delete;

 private:
  std::vector<INT> types_;
};

}  // namespace testkit
