// CVezOrori: the stream cipher of the devices' password items. Three 32-bit linear
// feedback shift registers in alternating step give a keystream that is combined
// with each byte by exclusive or; enciphering and deciphering are the same
// operation. Every TransformString keys the registers afresh, so each text is
// transformed from the start of the keystream.
//
// The fallback key (used for an empty key) is a setting of the object: devices in
// the field hold items enciphered with the default, so it changes only together
// with them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/core/utilities.h"
#include "kelv/kelv_codes.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"

namespace nsKelvUtilities {

class CVezOrori {
 public:
  // The default fallback key: 12 characters, written as 24 hex digits.
  static std::u16string DefaultFallbackKey();

  explicit CVezOrori(std::u16string fallbackKey = DefaultFallbackKey());
  CVezOrori(const CVezOrori&) = delete;
  CVezOrori& operator=(const CVezOrori&) = delete;
  virtual ~CVezOrori();

  // A null key empties the text. Each character is replaced by the transform of its
  // low byte, so the result holds characters from 0 to 255 only.
  virtual void TransformString(const TCHAR* key, std::u16string& text);
  // A null key changes nothing; otherwise stores the key and loads the registers.
  virtual void SetKey(const TCHAR* key);
  // The key last given to SetKey (never the fallback key).
  virtual void GetKey(std::u16string& key);
  // Combines one byte with the next eight keystream bits; a byte equal to the
  // keystream byte stays as it is, so a non-zero byte never becomes 0.
  virtual void TransformChar(unsigned char& byte);

 private:
  void LoadRegisters(const std::u16string& key);
  void TransformCharUnlocked(unsigned char& byte);

  CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<CUtilities> m_pUtilities;
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;
  std::u16string m_Key;
  std::u16string m_FallbackKey;
  std::uint32_t m_RegisterA, m_RegisterB, m_RegisterC;
};

}  // namespace nsKelvUtilities
