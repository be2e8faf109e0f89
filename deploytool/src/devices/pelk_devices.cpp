// Querying the outside server's device information and turning its list text into
// records.
//
// The list holds, per device, fields "PARA02|<key>|<value>"; a value runs to the
// next "|" or the end. The n-th device's value of a key is the one behind the n-th
// occurrence of that key. The count is the server's, not the number of keys; a
// device whose name key is missing gets an empty name, so no record points outside
// the buffer. A count the server gives below 0 or above kMostDevices is taken as a
// failed query rather than trusted for the buffer's size.
#include "devices/pelk_devices.h"

#include <cstring>
#include <vector>

#include "console/debug_trace.h"
#include "lists/ini_text.h"
#include "outside_server/pelk_device_info.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "spool/spool_text.h"

namespace deploytool {

namespace {

using installtools::TraceLine;

constexpr DWORD kErrorInvalidLevel = 124;
constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr long kMostDevices = 65535;

// The object layer joined for this thread while it lives.
class ComThread {
 public:
  ComThread() : ok_(SUCCEEDED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
  ~ComThread() {
    if (ok_) platform::CoUninitialize();
  }
  ComThread(const ComThread&) = delete;
  ComThread& operator=(const ComThread&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// The values behind each occurrence of `key`, in order.
std::vector<std::u16string> Values(std::u16string_view list, std::u16string_view key) {
  std::vector<std::u16string> values;
  for (std::size_t at = list.find(key); at != std::u16string_view::npos; at = list.find(key, at + key.size())) {
    const std::size_t start = at + key.size();
    const std::size_t end = list.find(u'|', start);
    values.emplace_back(list.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
  }
  return values;
}

std::int32_t Number(const std::u16string& text) {
  return static_cast<std::int32_t>(std::strtol(platform::utf16_to_utf8(text).c_str(), nullptr, 10));
}

// UTF-16 to bytes by keeping each code unit's low byte.
std::string LowBytes(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += static_cast<char>(c & 0xFF);
  return out;
}

struct Device {
  std::string name;
  std::int32_t category = 0;
  std::int32_t type = kLabelPrinterType;
};

std::vector<Device> ParseDevices(std::u16string_view list, long count) {
  const auto names = Values(list, u"PARA02|name|");
  const auto categories = Values(list, u"PARA02|devCategory|");
  const auto types = Values(list, u"PARA02|devType|");
  std::vector<Device> devices(static_cast<std::size_t>(count));
  for (std::size_t n = 0; n < devices.size(); ++n) {
    if (n < names.size()) devices[n].name = LowBytes(names[n]);
    if (n < categories.size()) devices[n].category = Number(categories[n]);
    if (n < types.size()) devices[n].type = Number(types[n]);
  }
  return devices;
}

}  // namespace

bool QueryPelkDevices(platform::Bstr* list, long* count) {
  ComThread com;
  if (!com.ok()) return false;
  platform::ComPtr<IUnknown> unknown;
  if (FAILED(platform::CoCreateInstance(CLSID_PelkDeviceInfo, nullptr,
                                        CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
                                        IID_IUnknown, unknown.put_void()))) {
    TraceLine("Error in CoCreateInstance(...)");
    return false;
  }
  platform::ComPtr<IPelkDeviceInfo> info;
  platform::com::info_of<IPelkDeviceInfo>();
  if (FAILED(unknown->QueryInterface(IID_IPelkDeviceInfo, info.put_void())) || !info) {
    TraceLine("Error in pUnknow->QueryInterface(...)");
    return false;
  }
  unknown.reset();
  platform::Bstr client(u"PelkDeviceInfo");
  LONG result = -1;
  // A failing status of the call counts as a failed result.
  if (FAILED(info->Open(client.get(), &result)) || result != 0) {
    TraceLine("Error in pPelkInfo->Open(...)");
    return false;
  }
  platform::Bstr owned;
  LONG n = 0;
  result = -1;
  const HRESULT hr = info->GetDevice(owned.put(), &n, &result);
  if (FAILED(hr) || result != 0) {
    TraceLine("Error in pPelkInfo->GetDevice(...)");
    return false;
  }
  *list = std::move(owned);
  *count = n;
  return true;
}

DWORD EnumPelkDevices(DWORD level, void* buffer, DWORD size, DWORD* needed, DWORD* count) {
  *needed = 0;
  *count = 0;
  if (level != 1) return kErrorInvalidLevel;
  platform::Bstr list;
  long n = 0;
  if (!QueryPelkDevices(&list, &n) || n < 0 || n > kMostDevices) return kErrorInvalidHandle;
  const auto devices = ParseDevices(list.text(), n);
  std::size_t bytes = devices.size() * sizeof(PelkDeviceRecord);
  for (const auto& d : devices) bytes += d.name.size() + 1;
  *needed = static_cast<DWORD>(bytes);
  *count = static_cast<DWORD>(devices.size());
  if (!buffer || size < bytes) return kErrorInsufficientBuffer;
  auto* records = static_cast<PelkDeviceRecord*>(buffer);
  char* text = static_cast<char*>(buffer) + devices.size() * sizeof(PelkDeviceRecord);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    std::memcpy(text, devices[i].name.c_str(), devices[i].name.size() + 1);
    records[i] = PelkDeviceRecord{text, devices[i].category, devices[i].type};
    text += devices[i].name.size() + 1;
  }
  return 0;
}

namespace {

// The records in a buffer of the size they ask for (two queries).
bool ReadRecords(std::vector<std::max_align_t>* buffer, DWORD* count, DWORD first) {
  buffer->assign(first / sizeof(std::max_align_t) + 1, {});
  DWORD needed = 0;
  DWORD rc = EnumPelkDevices(1, buffer->data(), first, &needed, count);
  if (rc == kErrorInsufficientBuffer) {
    buffer->assign(needed / sizeof(std::max_align_t) + 1, {});
    rc = EnumPelkDevices(1, buffer->data(), needed, &needed, count);
  }
  return rc == 0;
}

}  // namespace

int IsPelkDevicePort(const char* port) {
  DWORD needed = 0, count = 0;
  EnumPelkDevices(1, nullptr, 0, &needed, &count);
  if (needed == 0) return -1;
  std::vector<std::max_align_t> buffer(needed / sizeof(std::max_align_t) + 1);
  if (EnumPelkDevices(1, buffer.data(), needed, &needed, &count) != 0) return -1;
  const auto* records = reinterpret_cast<const PelkDeviceRecord*>(buffer.data());
  for (DWORD i = 0; i < count; ++i) {
    if (std::strcmp(records[i].name, port) == 0 && records[i].category == kLabelPrinterCategory &&
        records[i].type == kLabelPrinterType)
      return 1;
  }
  return 0;
}

void scanDevices(InstallContext&, const char* ini) {
  TraceLine("entering scanDevices()");
  std::vector<std::max_align_t> buffer;
  DWORD count = 0;
  IniText text;
  text.Line("[devices]");
  if (ReadRecords(&buffer, &count, 1024)) {
    const auto* records = reinterpret_cast<const PelkDeviceRecord*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      if (records[i].category == kLabelPrinterCategory && records[i].type == kLabelPrinterType)
        text.Line(std::string(records[i].name) + "=");
  }
  text.Write(ini);
  TraceLine("leaving scanDevices()");
}

}  // namespace deploytool
