// Which of a device's five channels a telegram travels on, and the key command of
// a request. Requests and the responses to them meet on the same channel, because
// a response is routed by its acknowledged word or its own command.
#pragma once
#include "platform/wintypes.h"
#include "tavo_tel_codes.h"

class CTavoTel;

inline constexpr int TAVO_CHANNEL_REMOTE = 0;
inline constexpr int TAVO_CHANNEL_DB = 1;
inline constexpr int TAVO_CHANNEL_MC = 2;
inline constexpr int TAVO_CHANNEL_VERSION = 3;
inline constexpr int TAVO_CHANNEL_SERVICE = 4;
inline constexpr int TAVO_CHANNEL_COUNT = 5;


// The channel of a request or a received telegram: by the high four bits of its
// code (the result word of an acknowledgement, else the command): 0x5 channel 1,
// 0xD channel 2, the software-version command 0x970C channel 3, all else channel 0.
int SelectChannel(CTavoTel* tel);

// The command of a request; for a command list 0x3603, the first command in the
// list other than 0x3103 (0x3103 when it holds nothing else, 0x3603 when empty).
WORD GetRequestKey(CTavoTel* tel);
