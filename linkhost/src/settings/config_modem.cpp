// The settings of one pool modem (see config_modem.h).
#include "settings/config_modem.h"

#include "settings/config_files.h"
#include "platform/text.h"

// Loads a pool modem's settings in two steps: the values shared by all modems, then those of its
// own section. The two sets of command strings go into separate members and are not merged here,
// so a reader of the settings has to combine them. The name is set before the folder lookup and is
// therefore valid even when no file path is found.
void CTavoConfigModem::Read() {
  if (number_ < 1) return;
  name_ = platform::format("MODEM_%d", number_);
  const auto file = TavoConfigFilePath(kTavoModemFileName);
  if (!file) return;

  // Dereferences `file`, so it may be called only after the check above. Strings are cut to 198
  // characters, one less than kStringBuffer.
  auto text = [&](const char* section, const char* key, const std::string& current) {
    return TavoProfileString(section, key, current, kStringBuffer, *file);
  };
  dialtimeout_ = TavoProfileInt("GENERAL", "dialtimeout", dialtimeout_, *file);
  responsetime_ = TavoProfileInt("GENERAL", "responsetime", responsetime_, *file);
  logmessages_ = TavoProfileFlag("GENERAL", "logmessages", logmessages_, *file);
  generalPredial_ = text("GENERAL", "predial", generalPredial_);
  generalPredial2_ = text("GENERAL", "predial_2", generalPredial2_);
  generalPostdial_ = text("GENERAL", "postdial", generalPostdial_);
  generalPosthook_ = text("GENERAL", "posthook", generalPosthook_);

  // Points into name_, which must not change during the reads below.
  const char* own = name_.c_str();
  serialdelay_ = TavoProfileInt(own, "serialdelay", serialdelay_, *file);
  hookoffdelay_ = TavoProfileInt(own, "hookoffdelay", hookoffdelay_, *file);
  silentdelay_ = TavoProfileInt(own, "silentdelay", silentdelay_, *file);
  port_ = TavoProfileInt(own, "port", port_, *file);
  predial_ = text(own, "predial", predial_);
  predial2_ = text(own, "predial_2", predial2_);
  postdial_ = text(own, "postdial", postdial_);
  posthook_ = text(own, "posthook", posthook_);
}
