// The link kinds of the communication server program (see linkhost_link_kinds.h).
#include "linkhost_link_kinds.h"

#include "tavo_link_factory.h"
#include "tavo_link_pb.h"

void TavoRegisterLinkKinds() {
  CTavoLinkFactory& factory = CTavoLinkFactory::GetInstance();
  TavoRegisterProfibusLink(factory);
}
