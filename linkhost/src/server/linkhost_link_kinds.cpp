// The link kinds of the communication server program (see linkhost_link_kinds.h):
// the serial kinds with the modem link, Profibus, TCP/IP and USB.
#include "server/linkhost_link_kinds.h"

#include "links/serial/com_link_threads.h"
#include "device/tavo_device_mgr.h"
#include "links/profibus/pb_receiver.h"
#include "links/tavo_link_factory.h"
#include "links/profibus/tavo_link_pb.h"
#include "links/tcp/tavo_link_tcp.h"
#include "links/usb/tavo_link_usb.h"

void TavoRegisterLinkKinds() {
  CTavoLinkFactory& factory = CTavoLinkFactory::GetInstance();
  // The kinds find devices other than their own only through this directory.
  CTavoLinkDeviceDirectory& devices = TavoDeviceMgr();
  TavoRegisterSerialLinks(factory);
  TavoRegisterProfibusLink(factory, TavoProfibusDelivery(devices));
  RegisterTcpLink(factory, devices);
  TavoRegisterUsbLink(factory, devices);
}
