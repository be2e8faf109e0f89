// Port lists, key access and section removal on the device and link files.
#include "ini/lumo_drv_ini_mgr.h"

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace {
constexpr size_t kMaxText = 1023;
}  // namespace

bool IsReservedSectionName(std::string_view name) {
  std::string upper = platform::ascii_upper(name);
  return upper.empty() || upper == "DRIVER" || upper == "DEBUG";
}

// The whole list of section names is read, however long the file: a port beyond a
// fixed-size buffer would count as absent and a new port of its name would be
// merged into it.
void CLumoDrvIniMgr::ListPorts() {
  lumoPorts_.clear();
  mirexPorts_.clear();
  lumo58Ports_.clear();
  const std::string dev = GetConfigFilePath(kDeviceFile);
  for (const std::string& name : platform::profile_section_names(dev)) {
    if (IsReservedSectionName(name)) continue;
    int tavotyp = platform::profile_get_int(dev, name, "tavotyp", TAVOTYP_LUMO);
    (tavotyp == TAVOTYP_LUMO ? lumoPorts_ : mirexPorts_).insert(name);
  }
  for (const std::string& name : platform::profile_section_names(GetConfigFilePath(kDeviceFile58))) {
    if (!IsReservedSectionName(name)) lumo58Ports_.insert(name);
  }
}

bool CLumoDrvIniMgr::PortExists(std::string_view name) {
  ListPorts();
  std::string key(name);
  return lumoPorts_.count(key) || lumo58Ports_.count(key) || mirexPorts_.count(key);
}

bool CLumoDrvIniMgr::PortExistsAnyCase(std::string_view name) {
  ListPorts();
  const std::string wanted = platform::ascii_upper(name);
  for (const auto* list : {&lumoPorts_, &lumo58Ports_, &mirexPorts_}) {
    for (const std::string& port : *list) {
      if (platform::ascii_upper(port) == wanted) return true;
    }
  }
  return false;
}

int CLumoDrvIniMgr::GetPortDeviceType(std::string_view name) {
  ListPorts();
  std::string key(name);
  if (lumoPorts_.count(key)) return DEVICE_TYPE_LUMO;
  if (lumo58Ports_.count(key)) return DEVICE_TYPE_LUMO58;
  if (mirexPorts_.count(key)) return DEVICE_TYPE_MIREX;
  return DEVICE_TYPE_NONE;
}

std::string RemoveSectionBytes(std::string_view file, std::string_view name) {
  std::string out;
  out.reserve(file.size());
  bool lineStart = true;
  bool inHeader = false;
  bool dropping = false;
  size_t headerStart = 0;
  std::string header;
  for (char c : file) {
    if (c == '[' && lineStart) {
      dropping = false;
      inHeader = true;
      headerStart = out.size();
      header.clear();
      out.push_back(c);
    } else if (!dropping) {
      out.push_back(c);
      if (inHeader && c == ']') {
        inHeader = false;
        if (header == name) {
          out.resize(headerStart);
          dropping = true;
        }
      } else if (inHeader) {
        header.push_back(c);
      }
    }
    if (c == '\r' || c == '\n') inHeader = false;
    lineStart = (c == '\r' || c == '\n');
  }
  return out;
}

// The file is read whole (no fixed buffer) and replaced atomically under the lock
// the profile functions take for it, so a failed write leaves the old file and a
// concurrent key write is neither lost nor mixed in.
bool CLumoDrvIniMgr::RemovePortSection(std::string_view name, std::string* unwritten) {
  const char* fileName = GetPortDeviceType(name) == DEVICE_TYPE_LUMO58 ? kDeviceFile58 : kDeviceFile;
  const std::string path = GetConfigFilePath(fileName);
  const std::string native = platform::to_native_path(path);
  std::string bytes;
  {
    platform::InterProcessLock lock(platform::ascii_lower(native));
    if (lock.held()) {
      if (!platform::read_whole_file(native, &bytes)) return false;
      if (platform::write_file_atomic(native, RemoveSectionBytes(bytes, name))) return true;
    }
  }
  if (unwritten) *unwritten = path;
  return false;
}

void CLumoDrvIniMgr::ReadInt(std::string_view section, std::string_view key, int& value,
                             std::string_view fileName) {
  value = platform::profile_get_int(GetConfigFilePath(fileName), section, key, value);
}

void CLumoDrvIniMgr::ReadString(std::string_view section, std::string_view key, std::string& value,
                                std::string_view fileName) {
  if (auto found = platform::profile_find_string(GetConfigFilePath(fileName), section, key)) {
    value = found->substr(0, kMaxText);
  }
}

bool CLumoDrvIniMgr::WriteInt(std::string_view section, std::string_view key, int value,
                              std::string_view fileName) {
  return platform::profile_write_int(GetConfigFilePath(fileName), section, key, value);
}

bool CLumoDrvIniMgr::WriteString(std::string_view section, std::string_view key, std::string_view value,
                                 std::string_view fileName) {
  return platform::profile_write_string(GetConfigFilePath(fileName), section, key, value);
}
