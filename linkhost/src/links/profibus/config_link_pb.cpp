// The Profibus link settings (see config_link_pb.h).
#include "links/profibus/config_link_pb.h"

#include "settings/config_files.h"

// Adds the card number to the base link settings; when ReadBase fails, karte_ keeps the value it
// had.
void CTavoConfigLinkPb::Read() {
  std::string file;
  if (!ReadBase(file)) return;
  karte_ = TavoProfileInt(deviceName_.c_str(), "karte", karte_, file);
}

void RegisterProfibusLinkSettings() {
  CTavoConfigLink::RegisterSettings(TAVO_LINK_PROFIBUS, CTavoConfigLink::MakerOf<CTavoConfigLinkPb>());
}
