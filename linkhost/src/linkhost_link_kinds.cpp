// The link kinds of the communication server program (see linkhost_link_kinds.h):
// the serial kinds with the modem link, Profibus, TCP/IP and USB.
#include "linkhost_link_kinds.h"

#include "com_link_threads.h"
#include "tavo_link_factory.h"
#include "tavo_link_pb.h"
#include "tavo_link_tcp.h"
#include "tavo_link_usb.h"

void TavoRegisterLinkKinds() {
  CTavoLinkFactory& factory = CTavoLinkFactory::GetInstance();
  TavoRegisterSerialLinks(factory);
  TavoRegisterProfibusLink(factory);
  RegisterTcpLink(factory);
  TavoRegisterUsbLink(factory);
}
