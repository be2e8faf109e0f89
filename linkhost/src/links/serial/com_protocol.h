// Shared vocabulary of the serial block protocol's two threads (CComSender,
// CComReceiver): the event codes, the event telegrams of the link, and posting an
// event so that an event telegram waiting in a queue is never linked a second time.
#pragma once
#include "platform/wintypes.h"
#include "linkhost/tavo_driver_results.h"
#include "links/serial/tavo_link_com.h"
#include "tavo_tel.h"

// Event codes: what the sender is told (the event code of the telegram it takes).
inline constexpr SHORT SND_EV_TEL = 0;
inline constexpr SHORT SND_EV_TIMEOUT = 1;
inline constexpr SHORT SND_EV_RESET = 2;
inline constexpr SHORT SND_EV_PC_EACK = 3;
inline constexpr SHORT SND_EV_PC_MACK = 5;
inline constexpr SHORT SND_EV_PC_MNAK = 6;
inline constexpr SHORT SND_EV_TAVO_EACK = 7;
inline constexpr SHORT SND_EV_TAVO_MACK = 9;

// The link's event telegram of an event code (the link holds them in the order
// of the codes 2, 1, 3, 4, ... 10).
CTavoTel* ComEventTel(CTavoLinkCom& link, SHORT code);

// Puts the event telegram of `code` at the head of the response queue (post) or of
// the send queue (ask). An event telegram has one queue link: while it still waits
// in a queue, a second post of it is dropped (answer false), since the reader will
// see the event once anyway.
bool ComPostEvent(CTavoLinkCom& link, SHORT code);
bool ComAskEvent(CTavoLinkCom& link, SHORT code);
// Puts a telegram taken from the send queue back at its head (a client telegram
// always; an event telegram only when it is not queued again meanwhile).
void ComPutSendHead(CTavoLinkCom& link, CTavoTel* tel);
