// Small reads of a telegram that the channels and their rules share.
#pragma once
#include <optional>

#include "platform/wintypes.h"

class CTavoTel;

inline constexpr WORD TAVO_CMD_ACK = 0x4100;        // acknowledgement with a result word
inline constexpr WORD TAVO_CMD_RESULT = 0x3103;     // result word
inline constexpr WORD TAVO_CMD_QUIT_LIST = 0x4600;  // result list (0x4101 status, 0x4102 result word)
inline constexpr WORD TAVO_OP_QUIT_STATUS = 0x4101;
inline constexpr WORD TAVO_OP_QUIT_WORD = 0x4102;

// The command word (bytes 4 and 5); nothing when the telegram is shorter.
std::optional<WORD> TavoTelCommand(CTavoTel* tel);

// The result word of an acknowledgement as the result walker reads it: the value
// of 0x3103 or 0x4100, or operand 0x4102 of a 0x4600 list. `isAck` tells whether the
// telegram is an acknowledgement at all; a 0x4600 list without 0x4102 is one, but
// carries no word (nothing is answered).
std::optional<WORD> TavoTelResultWord(CTavoTel* tel, bool& isAck);
