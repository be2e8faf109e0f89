// The settings of one device (see config_device.h).
#include "settings/config_device.h"

#include "settings/config_files.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "tavo_error_log.h"
#include "device/tavo_log_device.h"

namespace {

// Loads one device's settings from its section of the device file, writes them to the debug log
// and lets the device family override the link type. Read hands each member to its own lookup as
// the default, so the object carries state from one Read to the next. LogValues runs before
// ApplyTavotypRule, so the log shows `typ` as it was read, while GetTyp answers the type after the
// rule.
constexpr size_t kMaxEntry = 255;

void LogDebug(const std::string& text) {
  TavoLogAt(text, TAVO_LOG_DEBUG, true, nullptr);
}

// "... <key padded to 16>= %u"
void LogValue(const char* key, INT value) {
  // The cast prints negative values as large numbers: a bridge's `typ` of -1 appears as
  // 4294967295.
  LogDebug(platform::format("... %-16s= %u", key, static_cast<unsigned>(value)));
}

}  // namespace

INT CTavoConfigDevice::ApplyTavotypRule(INT tavotyp, INT typ) {
  switch (tavotyp) {
    case 5: return TAVO_LINK_SCANNER;
    case 6: return TAVO_LINK_TERMINAL;
    case 7: return TAVO_LINK_HEIGHT_GAUGE;
    default: return typ;
  }
}

void CTavoConfigDevice::Read(const char* deviceName) {
  // A std::string cannot be assigned from a null pointer, so null is replaced first. `section`
  // below points into name_, which must therefore stay unchanged until the reads are done.
  name_ = deviceName ? deviceName : "";
  const auto file = TavoConfigFilePath(kTavoDeviceFileName);
  if (!file) return;
  const char* section = name_.c_str();

  bereich_ = TavoProfileInt(section, "bereich", bereich_, *file);
  tavotyp_ = TavoProfileInt(section, "tavotyp", tavotyp_, *file);
  typ_ = TavoProfileInt(section, "typ", typ_, *file);
  version_ = TavoProfileInt(section, "version", version_, *file);
  aedvsave_ = TavoProfileFlag(section, "aedvsave", aedvsave_, *file);
  aedvsize_ = TavoProfileInt(section, "aedvsize", aedvsize_, *file);
  // `bridge` is the older name and only the default of `IsBridge`.
  const bool bridge = TavoProfileFlag(section, "bridge", bridge_, *file);
  // `IsBridge` wins when both keys are present: bridge=1 with IsBridge=0 gives false, and bridge=1
  // alone gives true.
  bridge_ = TavoProfileFlag(section, "IsBridge", bridge, *file);
  dial_ = TavoProfileString(section, "dial", dial_, kDialBuffer, *file);
  forceOpenDevice_ = TavoProfileFlag(section, "forceOpenDevice", forceOpenDevice_, *file);
  aliveMsgAutoAck_ = TavoProfileFlag(section, "aliveMsgAutoAck", aliveMsgAutoAck_, *file);

  LogValues(*file);
  // The result overwrites typ_ and so becomes the default of the next Read. With tavotyp=5 and no
  // `typ` key, typ_ turns from 1 into 3.
  typ_ = ApplyTavotypRule(tavotyp_, typ_);
}

void CTavoConfigDevice::LogValues(const std::string& file) const {
  platform::set_last_error(0);
  LogDebug(platform::format("CTavoConfigDevice::Read(%s):", name_.c_str()));
  // A long path is cut at 255 characters, which also drops the closing quote.
  LogDebug(("... from file '" + file + "'").substr(0, kMaxEntry));
  LogValue("bereich", bereich_);
  LogValue("tavotyp", tavotyp_);
  LogValue("typ", typ_);
  LogValue("version", version_);
  LogValue("aedvsave", aedvsave_);
  LogValue("aedvsize", aedvsize_);
  LogValue("(is)bridge", bridge_);
  LogDebug(platform::format("... %-16s= '%s'", "dial", dial_.c_str()));
  LogValue("forceOpenDevice", forceOpenDevice_);
  LogValue("aliveMsgAutoAck", aliveMsgAutoAck_);
}
