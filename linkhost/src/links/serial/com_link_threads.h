// The serial link's protocol threads as the link and the link factory take them:
// makers of the block protocol's sender and receiver for a CTavoLinkCom, and the
// registration of the serial kinds (device, scanner, terminal, height gauge) and of
// the modem link with a link factory. The server calls TavoRegisterSerialLinks
// once at its start, before the first device opens.
#pragma once
#include "links/serial/com_receiver.h"
#include "links/serial/tavo_link_com.h"

class CTavoLinkFactory;

// Makers of CComSender and CComReceiver. `deliver`, when given, receives the
// telegrams the receiver reads instead of the link's device (tests).
CTavoLinkComThreads TavoSerialThreads(CComReceiver::Deliver deliver = {});

// Registers the serial link as the default kind and the modem link with the factory.
void TavoRegisterSerialLinks(CTavoLinkFactory& factory);
