// The link kinds of the communication server program (see linkhost_link_kinds.h).
// Kinds whose code registers itself with the factory need nothing here.
#include "linkhost_link_kinds.h"

#include "tavo_link_factory.h"

void TavoRegisterLinkKinds() { CTavoLinkFactory::GetInstance(); }
