// The link settings of a TCP/IP device (see settings/config_link.h).
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "settings/config_link.h"

// A TCP/IP link: the device's host and the port on which the server receives.
class CTavoConfigLinkTcp : public CTavoConfigLink {
 public:
  CTavoConfigLinkTcp(CTavoDevice* device, std::string deviceName, INT linkType)
      : CTavoConfigLink(device, std::move(deviceName), linkType) {}
  void Read() override;
  const std::string& GetIpAddr() const { return ipAddr_; }
  INT GetEmpfPort() const { return empfPort_; }
  // The receive port actually listened on, when the system chose it for 0.
  void SetEmpfPort(INT port) { empfPort_ = port; }

  static constexpr DWORD kIpAddrBuffer = 20;

 private:
  std::string ipAddr_ = "0";
  INT empfPort_ = 10045;
};

// Makes devices of link type 5 (TCP/IP) read their settings with CTavoConfigLinkTcp
// (part of the kind's registration).
void RegisterTcpLinkSettings();
