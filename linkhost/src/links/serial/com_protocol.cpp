// Event telegrams of the serial block protocol (see com_protocol.h).
#include "links/serial/com_protocol.h"

#include <mutex>

CTavoTel* ComEventTel(CTavoLinkCom& link, SHORT code) {
  if (code < 1 || code > TAVO_EVENT_TELS) return nullptr;
  const int index = code == 1 ? 1 : code == 2 ? 0 : code - 1;
  return link.EventTel(index);
}

namespace {

// An event telegram in a queue carries that queue's name until it is taken out.
// Only puts (under the link's event lock) give it a name, so the test and the put
// below cannot interleave with another put of the same telegram.
bool PutOnce(CTavoLinkCom& link, CTavoTel* tel, bool response) {
  if (!tel) return false;
  std::lock_guard guard(link.EventLock());
  if (tel->queueName != nullptr) return false;
  if (response) {
    link.PutResponseHead(tel);
  } else {
    link.PutSendTelHead(tel);
  }
  return true;
}

}  // namespace

bool ComPostEvent(CTavoLinkCom& link, SHORT code) { return PutOnce(link, ComEventTel(link, code), true); }

bool ComAskEvent(CTavoLinkCom& link, SHORT code) { return PutOnce(link, ComEventTel(link, code), false); }

void ComPutSendHead(CTavoLinkCom& link, CTavoTel* tel) {
  if (!tel) return;
  if (tel->eventCode == SND_EV_TEL) {
    link.PutSendTelHead(tel);
  } else {
    PutOnce(link, tel, false);
  }
}
