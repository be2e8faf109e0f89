// The link settings of a Profibus device (see settings/config_link.h).
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "settings/config_link.h"

class CTavoLinkPbCard;

// A Profibus link: the card number, counted from 1, and the card object that the
// link factory assigns.
class CTavoConfigLinkPb : public CTavoConfigLink {
 public:
  CTavoConfigLinkPb(CTavoDevice* device, std::string deviceName, INT linkType)
      : CTavoConfigLink(device, std::move(deviceName), linkType) {}
  void Read() override;
  INT GetKarte() const { return karte_; }
  CTavoLinkPbCard* GetCard() const { return card_; }
  void SetCard(CTavoLinkPbCard* card) { card_ = card; }

 private:
  INT karte_ = 1;
  CTavoLinkPbCard* card_ = nullptr;  // not owned
};

// Makes devices of link type 2 (Profibus) read their settings with CTavoConfigLinkPb
// (part of the kind's registration).
void RegisterProfibusLinkSettings();
