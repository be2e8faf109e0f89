// linkhost_scripted: the communication server program for the process tests,
// with the serial link replaced by the kit's scripted line inside the process:
// every request is reported sent and answered at once (0x970C with the version
// text "7.40", any other command with itself and the value 5), except a read of
// 0x0121: reported sent, never answered.
#include <memory>
#include <string>

#include "server/linkhost_server.h"
#include "settings/config_link.h"
#include "tavo_tel.h"
#include "tavo_tel_codes.h"
#include "testkit/scripted_link.h"

namespace {

constexpr WORD kCmdNeverAnswered = 0x0121;

bool Answer(WORD command, const std::string& /*text*/, CTavoTel& reply) {
  if (command == kCmdNeverAnswered) return false;
  if (command == TAVO_CMD_SOFTWARE_VERSION) {
    reply.PutTCom(TAVO_CMD_SOFTWARE_VERSION, "7.40", 0);
  } else {
    reply.PutWCom(command, 5);
  }
  return true;
}

testkit::LineScript& Script() {
  static testkit::LineScript script;
  return script;
}

void RegisterScriptedLine() {
  Script().answer = Answer;
  static testkit::ScriptedLinkTypes scripted(Script(), {TAVO_LINK_SERIAL});
}

}  // namespace

int main(int argc, char** argv) { return LinkhostMain(LinkhostCommandLine(argc, argv), RegisterScriptedLine); }
