// The TCP/IP link settings (see config_link_tcp.h).
#include "links/tcp/config_link_tcp.h"

#include "settings/config_files.h"

// Reads the shared link settings first and, only when that succeeds, the host text and receive
// port, passing the values held so far as defaults.
void CTavoConfigLinkTcp::Read() {
  std::string file;
  if (!ReadBase(file)) return;
  ipAddr_ = TavoProfileString(deviceName_.c_str(), "ipAddr", ipAddr_, kIpAddrBuffer, file);
  empfPort_ = TavoProfileInt(deviceName_.c_str(), "empfPort", empfPort_, file);
}

void RegisterTcpLinkSettings() {
  CTavoConfigLink::RegisterSettings(TAVO_LINK_TCPIP, CTavoConfigLink::MakerOf<CTavoConfigLinkTcp>());
}
