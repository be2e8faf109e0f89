// CCrypt: the device's service password as an enciphered text item. The clear
// frame is the password's length as four digits, the password and a random number
// as ten digits; the frame is enciphered with CVezOrori under the cipher key.
//
// The cipher key is a setting of the object (default "QWMXRTZVNPKY"): it must be
// the key with which the devices' items were enciphered. Neither the key nor the
// clear or enciphered text is ever logged. The cipher hides the password from a
// casual reader of the item; it is no protection against an attacker.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "kelv/core/utilities.h"
#include "kelv/crypt/vezorori.h"
#include "kelv/kelv_codes.h"
#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"

namespace nsKelvUtilities {

class CCrypt {
 public:
  static constexpr const char16_t* kDefaultKey = u"QWMXRTZVNPKY";
  static constexpr std::size_t kMaxPasswordLength = 9999;  // the length field has four digits

  explicit CCrypt(std::u16string key = kDefaultKey, std::u16string fallbackKey = CVezOrori::DefaultFallbackKey());
  CCrypt(const CCrypt&) = delete;
  CCrypt& operator=(const CCrypt&) = delete;
  virtual ~CCrypt();

  // Frames and enciphers. A non-zero *random is used as the random number; 0 draws
  // one (0 to 32767, seeded with the time in seconds) and hands it back.
  // -10007 for an empty password, -10008 for one longer than 9999 characters,
  // -10003 for a null random.
  std::int32_t CryptText(const std::u16string& password, std::u16string& crypted, std::int32_t* random);
  // Deciphers `crypted` in place (it then holds the clear frame; the caller wipes
  // it) and takes the password and random number out of the frame. -10007 for an
  // empty text, -10008 for a malformed frame; after a failure the password is
  // empty and *random is 0.
  std::int32_t DecryptText(std::u16string& crypted, std::u16string& password, std::int32_t* random);

 private:
  void InitVars(std::u16string fallbackKey);

  CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<CUtilities> m_pUtilities;
  std::unique_ptr<CKelvCriticalSection> m_pCriticalSection;
  std::unique_ptr<CVezOrori> m_pCrypt;
  std::u16string m_Key;
};

}  // namespace nsKelvUtilities
