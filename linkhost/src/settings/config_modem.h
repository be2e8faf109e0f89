// The settings of one modem of the modem pool, from the modem file: the values
// common to all modems (section GENERAL) and the modem's own (section MODEM_<n>).
// A pool modem owns its settings.
#pragma once
#include <string>

#include "platform/wintypes.h"

class CTavoConfigModem {
 public:
  explicit CTavoConfigModem(INT number) : number_(number) {}
  virtual ~CTavoConfigModem() = default;

  // Reads the modem's keys, each with its current value as default; nothing for a
  // modem number below 1.
  virtual void Read();

  INT GetNumber() const { return number_; }
  // The serial port of the modem; a modem exists while this is not 0.
  INT GetPort() const { return port_; }
  INT GetDialTimeout() const { return dialtimeout_; }
  INT GetResponseTime() const { return responsetime_; }
  INT GetSerialDelay() const { return serialdelay_; }
  INT GetHookOffDelay() const { return hookoffdelay_; }
  INT GetSilentDelay() const { return silentdelay_; }
  bool GetLogMessages() const { return logmessages_; }
  // Command strings of section GENERAL, for all modems.
  const std::string& GetGeneralPredial() const { return generalPredial_; }
  const std::string& GetGeneralPredial2() const { return generalPredial2_; }
  const std::string& GetGeneralPostdial() const { return generalPostdial_; }
  const std::string& GetGeneralPosthook() const { return generalPosthook_; }
  // The same strings of the modem's own section.
  const std::string& GetPredial() const { return predial_; }
  const std::string& GetPredial2() const { return predial2_; }
  const std::string& GetPostdial() const { return postdial_; }
  const std::string& GetPosthook() const { return posthook_; }
  // "MODEM_<n>" after Read, "no modem name" before.
  const std::string& GetName() const { return name_; }
  const std::string& GetInterfaceSection() const { return interfaceSection_; }

  static constexpr DWORD kStringBuffer = 199;

 private:
  INT number_;
  INT port_ = 0;
  INT dialtimeout_ = 60;
  INT responsetime_ = 4;
  INT serialdelay_ = 0;
  INT hookoffdelay_ = 0;
  INT silentdelay_ = 2000;
  bool logmessages_ = false;
  std::string generalPredial_, generalPredial2_, generalPostdial_, generalPosthook_;
  std::string predial_, predial2_, postdial_, posthook_;
  std::string name_ = "no modem name";
  std::string interfaceSection_ = "undefined";
};
