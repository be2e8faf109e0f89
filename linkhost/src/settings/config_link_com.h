// The link settings of a serial link (serial, scanner, terminal, height gauge and
// modem devices): the port number from the device section, and the line settings
// and block-protocol characters from section COM<n> of the link file.
#pragma once
#include <string>

#include "settings/config_link.h"

class CTavoConfigLinkCom : public CTavoConfigLink {
 public:
  CTavoConfigLinkCom(CTavoDevice* device, std::string deviceName, INT linkType)
      : CTavoConfigLink(device, std::move(deviceName), linkType) {}

  // The base read; `nummer` from the device section while the port number is below
  // 1; then the keys of COM<n> in the link file, each with its current value as
  // default.
  void Read() override;
  // Writes the rate as `Baudrate` of COM<n> in the link file, for the next start
  // of the device; this object keeps its value. Failures are silent.
  void StoreBaudrate(INT baudrate) const;

  INT GetNummer() const { return nummer_; }
  // A modem link sets the port of its pool modem before it reads.
  void SetNummer(INT nummer) { nummer_ = nummer; }
  INT GetBaudrate() const { return baudrate_; }
  INT GetParitaet() const { return paritaet_; }
  INT GetDatenbits() const { return datenbits_; }
  INT GetStopbits() const { return stopbits_; }
  INT GetDialog() const { return dialog_; }
  bool GetLrc() const { return lrc_; }
  INT GetKonverter() const { return konverter_; }
  BYTE GetBlockanfangszeichen() const { return blockanfangszeichen_; }
  BYTE GetBlockendezeichen() const { return blockendezeichen_; }
  BYTE GetTrennzeichen() const { return trennzeichen_; }
  BYTE GetPositiveQuittung() const { return positiveQuittung_; }
  BYTE GetNegativeQuittung() const { return negativeQuittung_; }
  BYTE GetAufforderungszeichen() const { return aufforderungszeichen_; }

  // The link-file section of a port, "COM<n>".
  static std::string SectionName(INT nummer);

 private:
  INT nummer_ = -1;
  INT baudrate_ = 19200;
  INT paritaet_ = 0;
  INT datenbits_ = 8;
  INT stopbits_ = 0;
  INT dialog_ = 1;
  bool lrc_ = true;
  INT konverter_ = 1;
  BYTE blockanfangszeichen_ = 0x01;
  BYTE blockendezeichen_ = 0x03;
  BYTE trennzeichen_ = 0x1D;
  BYTE positiveQuittung_ = 0x06;
  BYTE negativeQuittung_ = 0x15;
  BYTE aufforderungszeichen_ = 0x05;
};

// A modem link: the serial settings of the pool modem's port.
class CTavoConfigLinkModem : public CTavoConfigLinkCom {
 public:
  CTavoConfigLinkModem(CTavoDevice* device, std::string deviceName, INT linkType)
      : CTavoConfigLinkCom(device, std::move(deviceName), linkType) {}
};
