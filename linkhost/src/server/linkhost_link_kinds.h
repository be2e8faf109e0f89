// The link kinds the communication server program offers, registered with the
// link factory once the device layer has started.
#pragma once

void TavoRegisterLinkKinds();
