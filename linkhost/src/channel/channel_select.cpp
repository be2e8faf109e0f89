// Channel selection and request keys (see channel_select.h).
#include "channel/channel_select.h"

#include "tavo_tel.h"
#include "tavo_tel_codes.h"
#include "tavo_tel_parser.h"

// Sorts telegrams onto channels by the top four bits of a code, and reduces a request to the
// command its rule is looked up by. An acknowledgement is judged by its result word, so it meets
// its request: 0x5605 >> 12 is 5, channel 1. Without a word or command the code is 0, channel 0.
int SelectChannel(CTavoTel* tel) {
  bool ack = false;
  const std::optional<WORD> word = TavoTelResultWord(tel, ack);
  const WORD code = word ? *word : TavoTelCommand(tel).value_or(0);
  switch (code >> 12) {
    case 0x5: return TAVO_CHANNEL_DB;
    case 0xD: return TAVO_CHANNEL_MC;
    case 0x9: return code == TAVO_CMD_SOFTWARE_VERSION ? TAVO_CHANNEL_VERSION : TAVO_CHANNEL_REMOTE;
    default: return TAVO_CHANNEL_REMOTE;
  }
}

WORD GetRequestKey(CTavoTel* tel) {
  const WORD command = TavoTelCommand(tel).value_or(0);
  if (command != TAVO_CMD_COMMAND_LIST) return command;
  // The read cursor stands on the list's length field; walk its top-level commands.
  if (!tel->GetVOpBegin()) return command;
  bool sawResult = false;
  std::optional<WORD> found;
  while (!found && tel->ReadOffset() + 2 <= tel->ReadLimit()) {
    const size_t at = tel->ReadOffset();
    WORD code = 0;
    if (!tel->GetWord(&code)) break;
    if (code == TAVO_CMD_RESULT) {
      sawResult = true;
    } else if (code != TAVO_CODE_LIST_END) {
      found = code;
      break;
    }
    // GetWord has read past the code, so the cursor returns to it before SkipCom steps over the
    // whole command.
    tel->SetReadOffset(at);
    if (!tel->SkipCom()) break;
  }
  tel->GetVOpEnd();
  if (found) return *found;
  return sawResult ? TAVO_CMD_RESULT : command;
}
