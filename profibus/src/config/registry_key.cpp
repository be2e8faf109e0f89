// The card service's registry classes (see registry_key.h).
#include "config/registry_key.h"

#include <cstring>

namespace profibus {

// Reads, writes and deletes registry values below a fixed root, opening the subkey anew for each
// call. The typed readers and writers go through QueryValue and WriteValue with a CRegistryValue
// as carrier. A missing value, a wrong type and a failed call all come back as false, with the
// caller's output unchanged.
CRegistryValue::CRegistryValue(DWORD number) : type_(REG_DWORD), bytes_(4) { std::memcpy(bytes_.data(), &number, 4); }

CRegistryValue::CRegistryValue(const std::string& text) : type_(REG_SZ), bytes_(text.begin(), text.end()) {
  bytes_.push_back(0);
}

bool CRegistryKey::QueryValue(const std::string& subkey, const std::string& name, CRegistryValue& value) const {
  platform::RegKey key;
  if (key.open(root_, subkey, KEY_READ) != ERROR_SUCCESS) return false;
  DWORD type = REG_NONE;
  DWORD size = 0;
  // The first call asks for the size, the second fetches the data; the resize afterwards drops the
  // tail if the value shrank in between.
  if (platform::reg_query_value(key.get(), name, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  std::vector<BYTE> bytes(size);
  if (platform::reg_query_value(key.get(), name, &type, bytes.data(), &size) != ERROR_SUCCESS) return false;
  bytes.resize(size);
  value.assign(type, std::move(bytes));
  return true;
}

bool CRegistryKey::ReadDword(const std::string& subkey, const std::string& name, DWORD* value) const {
  CRegistryValue v;
  if (!QueryValue(subkey, name, v)) return false;
  if ((v.type() != REG_DWORD && v.type() != kRegDwordBigEndian) || v.bytes().size() != 4) return false;
  std::memcpy(value, v.bytes().data(), 4);
  return true;
}

bool CRegistryKey::ReadString(const std::string& subkey, const std::string& name, std::string* value) const {
  CRegistryValue v;
  if (!QueryValue(subkey, name, v)) return false;
  if (v.type() != REG_SZ && v.type() != REG_EXPAND_SZ && v.type() != kRegLink) return false;
  const auto& b = v.bytes();
  // Stops at the first NUL or at the end of the data, so text stored without a terminator is read
  // too.
  std::size_t n = 0;
  while (n < b.size() && b[n]) ++n;
  value->assign(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
  return true;
}

bool CRegistryKey::WriteValue(const std::string& subkey, const std::string& name, const CRegistryValue& value) const {
  platform::RegKey key;
  // Opens the subkey or creates it, so a write needs no preparation.
  if (key.create(root_, subkey, KEY_WRITE) != ERROR_SUCCESS) return false;
  return platform::reg_set_value(key.get(), name, value.type(), value.bytes().data(),
                                 static_cast<DWORD>(value.bytes().size())) == ERROR_SUCCESS;
}

bool CRegistryKey::WriteDword(const std::string& subkey, const std::string& name, DWORD value) const {
  return WriteValue(subkey, name, CRegistryValue(value));
}

bool CRegistryKey::WriteString(const std::string& subkey, const std::string& name, const std::string& value) const {
  return WriteValue(subkey, name, CRegistryValue(value));
}

bool CRegistryKey::Delete(const std::string& subkey, const std::string* name) const {
  platform::RegKey key;
  if (key.open(root_, subkey, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_CREATE_SUB_KEY | KEY_SET_VALUE) !=
      ERROR_SUCCESS)
    return false;
  if (name) return platform::reg_delete_value(key.get(), *name) == ERROR_SUCCESS;
  std::string child;
  // Index 0 each time: deleting a subkey moves the next one up, and a rising index would skip it.
  while (platform::reg_enum_key(key.get(), 0, &child) == ERROR_SUCCESS) {
    if (!Delete(subkey + "\\" + child)) return false;
  }
  key.close();
  return platform::reg_delete_key(root_, subkey) == ERROR_SUCCESS;
}

}  // namespace profibus
