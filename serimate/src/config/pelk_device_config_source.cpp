/*
 * Adapts the configuration object of the communication server to the string-based source
 * interface. Open and Close pass straight through, while the three reads share TakeText, which
 * turns the raw array they get back into a string. Result codes reach the caller unchanged.
 */
#include "config/pelk_device_config_source.h"

#include "pelkproxy/deviceconfig.h"

namespace nsSerimate {

namespace {

// One read: the text handed out is owned here and copied into `text`.
template <typename Read>
std::int32_t TakeText(std::u16string& text, Read&& read) {
  TCHAR* out = nullptr;
  const std::int32_t result = read(&out);
  // Ownership is taken before the result is looked at, so an array handed out by a failed read is
  // freed too, as it is when the copy throws.
  const std::unique_ptr<TCHAR[]> owned(out);
  text = (result == SM_OK && out) ? std::u16string(out) : std::u16string();
  return result;
}

}  // namespace

CPelkDeviceConfigSource::CPelkDeviceConfigSource()
    : m_pConfig(std::make_unique<nsKelvPelkProxy::CDeviceConfig>(nsKelvUtilities::CDebugLogger::GetInstance(),
                                                                 nsKelvUtilities::CUtilities::GetInstance())) {}

// Defined here because the header only declares CDeviceConfig, and unique_ptr needs the complete
// type to delete it.
CPelkDeviceConfigSource::~CPelkDeviceConfigSource() = default;

std::int32_t CPelkDeviceConfigSource::Open(const std::u16string& client) { return m_pConfig->Open(client.c_str()); }

std::int32_t CPelkDeviceConfigSource::Close() { return m_pConfig->Close(); }

std::int32_t CPelkDeviceConfigSource::GetDeviceConfig(std::u16string& text) {
  return TakeText(text, [&](TCHAR** out) { return m_pConfig->GetDeviceConfig(out); });
}

std::int32_t CPelkDeviceConfigSource::GetDevicePara(const std::u16string& section, std::u16string& text) {
  return TakeText(text, [&](TCHAR** out) { return m_pConfig->GetDevicePara(section.c_str(), out); });
}

std::int32_t CPelkDeviceConfigSource::GetConnPara(const std::u16string& section, std::u16string& text) {
  return TakeText(text, [&](TCHAR** out) { return m_pConfig->GetConnPara(section.c_str(), out); });
}

}  // namespace nsSerimate
