/*
 * Builds the device list in two stages: one configuration text yields the section names, then each
 * section's parameter text decides whether the device is listed and where its connection values
 * are read. PelkDevices opens the source, reads through the three Get methods, closes the source
 * and sorts the result. The source is borrowed and may be null, which each of these methods checks
 * before using it.
 */
#include "config/pelk_devices.h"

#include <algorithm>

#include "config/pelk_config_parser.h"
#include "kelv/containers/kelvstringlist.h"

namespace nsSerimate {

CPelkDevices::CPelkDevices(IDeviceConfigSource* config)
    : m_pLogger(nsKelvUtilities::CDebugLogger::GetInstance()),
      m_pUtilities(std::make_unique<nsKelvUtilities::CUtilities>()),
      m_pConfig(config) {}

CPelkDevices::~CPelkDevices() = default;

std::int32_t CPelkDevices::GetDeviceConfig(std::u16string& text) {
  // Cleared first and filled only on success, so an empty text is all a caller needs to test for.
  text.clear();
  if (!m_pConfig) return SM_NULL_ARGUMENT;
  std::u16string out;
  const std::int32_t result = m_pConfig->GetDeviceConfig(out);
  if (result == SM_OK) text = out;
  return result;
}

std::int32_t CPelkDevices::GetDevicePara(const std::u16string& section, std::u16string& text) {
  text.clear();
  if (!m_pConfig) return SM_NULL_ARGUMENT;
  std::u16string out;
  const std::int32_t result = m_pConfig->GetDevicePara(section, out);
  if (result == SM_OK) text = out;
  return result;
}

std::int32_t CPelkDevices::GetConnPara(const std::u16string& section, std::u16string& text) {
  text.clear();
  if (!m_pConfig) return SM_NULL_ARGUMENT;
  std::u16string out;
  const std::int32_t result = m_pConfig->GetConnPara(section, out);
  if (result == SM_OK) text = out;
  return result;
}

std::int32_t CPelkDevices::PelkDevices(PelkDeviceList& list) {
  static constexpr const TCHAR* kName = u"CPelkDevices::PelkDevices";
  std::int32_t result = m_pConfig ? m_pConfig->Open(u"Serimate") : SM_NULL_ARGUMENT;
  CPelkConfigParser parser;
  nsKelvUtilities::CKelvStringList sections(0);
  nsKelvUtilities::CKelvStringList names(0);
  if (result == SM_OK) {
    std::u16string config;
    // The result is not needed: a failed read leaves the text empty, for which GetAllDeviceNames
    // answers an error that leads into the branch below.
    GetDeviceConfig(config);
    m_pLogger->Print(nsKelvUtilities::KELV_LEVEL_DEBUG, kName, u"DeviceConfig parameter: >%s<", config.c_str());
    result = parser.GetAllDeviceNames(config, u"SECT", sections, names);
  }
  if (result != SM_OK) {
    m_pLogger->Print(nsKelvUtilities::KELV_LEVEL_ERROR, kName, u"Error >%ld<", result);
    // On an error the caller's earlier entries go too; on success new entries are appended to them
    // and the whole list is sorted.
    ReleaseList(list);
    // Close also runs when Open itself has failed.
    if (m_pConfig) m_pConfig->Close();
    return result;
  }
  for (int i = 0; i < sections.Size(); ++i) {
    std::u16string para;
    GetDevicePara(sections.Get(i), para);
    m_pLogger->Print(nsKelvUtilities::KELV_LEVEL_DEBUG, kName, u"Device parameter string: >%s<", para.c_str());
    PelkConfigParams params;
    // An empty or incomplete parameter text ends here as well, so one unusable device is skipped
    // and the others are still listed.
    if (parser.GetConfigParams(para, params) != SM_OK) {
      m_pLogger->Print(nsKelvUtilities::KELV_LEVEL_INFO, kName,
                       u"Device >%s< with address >%s< belongs to another device class and is not listed",
                       params.name.c_str(), params.address.c_str());
      continue;
    }
    // The parser's default for a missing deviceState is "1", so a device without that key is left
    // out.
    if (params.deviceState != u"0") continue;
    auto entry = std::make_unique<PelkDeviceData>();
    entry->name = params.name;
    entry->address = params.address;
    std::u16string conn;
    GetConnPara(params.connparamsect, conn);
    // Without a connection text the device is still listed, with its name and address and empty
    // connection fields.
    if (!conn.empty()) {
      // Each key is paired with the field it fills: "PARA02|Port|1100|" puts "1100" into port,
      // which stays a text. A key that is missing or has no value leaves its field empty.
      const std::pair<const TCHAR*, std::u16string*> keys[] = {{u"Remotehostip", &entry->remoteHostIp},
                                                              {u"Remotehostname", &entry->remoteHostName},
                                                              {u"LocaleHostIPConn", &entry->localHostIp},
                                                              {u"UseDHCP", &entry->useDhcp},
                                                              {u"Port", &entry->port}};
      for (const auto& [key, field] : keys) {
        std::u16string value;
        if (parser.FindValueOfParaKey(conn, key, value, 0) >= 0 && !value.empty()) *field = value;
      }
      // A text that is no address is emptied by the normalisation.
      if (!entry->remoteHostIp.empty()) m_pUtilities->Orv2NormIPv4Address(entry->remoteHostIp);
      if (!entry->localHostIp.empty()) m_pUtilities->Orv2NormIPv4Address(entry->localHostIp);
    }
    list.push_back(std::move(entry));
  }
  // No null check is needed here, since a null source has already returned with an error.
  m_pConfig->Close();
  SortList(list);
  return SM_OK;
}

std::int32_t CPelkDevices::ReleaseList(PelkDeviceList& list) {
  list.clear();
  return SM_OK;
}

std::int32_t CPelkDevices::SortList(PelkDeviceList& list) {
  // Names compare by character code, so upper case sorts before lower case: "Zeta" comes before
  // "alpha".
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
  return SM_OK;
}

}  // namespace nsSerimate
