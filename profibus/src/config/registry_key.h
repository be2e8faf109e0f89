// The two registry classes through which the card service reaches the registry.
// CRegistryKey holds a root (HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT); each
// operation opens its subkey, does one thing, closes the subkey and answers true
// or false. CRegistryValue is a typed value buffer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace profibus {

// Types the service reads besides the platform's own.
inline constexpr DWORD kRegDwordBigEndian = 5;
inline constexpr DWORD kRegLink = 6;

class CRegistryValue {
 public:
  CRegistryValue() = default;
  explicit CRegistryValue(DWORD number);             // REG_DWORD, 4 bytes
  explicit CRegistryValue(const std::string& text);  // REG_SZ, the characters and a NUL

  DWORD type() const { return type_; }
  const std::vector<BYTE>& bytes() const { return bytes_; }
  void assign(DWORD type, std::vector<BYTE> bytes) {
    type_ = type;
    bytes_ = std::move(bytes);
  }

 private:
  DWORD type_ = REG_NONE;
  std::vector<BYTE> bytes_;
};

class CRegistryKey {
 public:
  explicit CRegistryKey(HKEY root) : root_(root) {}

  bool QueryValue(const std::string& subkey, const std::string& name, CRegistryValue& value) const;
  // A REG_DWORD or REG_DWORD_BIG_ENDIAN value, its four bytes as stored.
  bool ReadDword(const std::string& subkey, const std::string& name, DWORD* value) const;
  // A REG_SZ, REG_EXPAND_SZ (not expanded) or REG_LINK value, up to its first NUL.
  bool ReadString(const std::string& subkey, const std::string& name, std::string* value) const;
  bool WriteValue(const std::string& subkey, const std::string& name, const CRegistryValue& value) const;
  bool WriteDword(const std::string& subkey, const std::string& name, DWORD value) const;
  bool WriteString(const std::string& subkey, const std::string& name, const std::string& value) const;
  // With a name: deletes that value. Without: deletes the subkey with all its
  // subkeys, depth first; the first failure stops the walk.
  bool Delete(const std::string& subkey, const std::string* name = nullptr) const;

 private:
  HKEY root_;
};

}  // namespace profibus
