// The password frame around the cipher: length, password, random number.
#include "kelv/crypt/crypt.h"

#include <cassert>
#include <cstdio>
#include <ctime>

#include "../codec/tavonet_text.h"
#include "kelv/kelv_operation.h"

// Wraps a password in a frame of fixed-width number fields and runs the frame through the cipher,
// or undoes this. CryptText builds length, password and random number into one text, and
// DecryptText deciphers such a text and uses the two number fields to check it. Both hold the
// object's critical section, and both use the same TransformString call, since the cipher is its
// own inverse.
#define CRYPT_NAME(op) u"nsKelvUtilities::CCrypt::" op

namespace nsKelvUtilities {

namespace {
std::u16string Digits(const char* format, long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return Widen(buffer);
}

// One draw of the system generator the device items were made with, seeded with
// `seed`: a linear congruential generator whose draws lie in 0..32767.
std::int32_t FirstDraw(std::uint32_t seed) {
  // The unsigned arithmetic wraps at 32 bits. Seed 1 gives state 2745024, and its upper half is
  // 41.
  std::uint32_t state = seed * 214013u + 2531011u;
  return std::int32_t((state >> 16) & 0x7FFFu);
}

constexpr std::size_t kFrameLength = 14;  // four length digits and ten random digits
}  // namespace

CCrypt::CCrypt(std::u16string key, std::u16string fallbackKey) : m_Key(std::move(key)) {
  InitVars(std::move(fallbackKey));
  assert(m_pLogger != nullptr && "m_pLogger != NULL");
  assert(m_pUtilities != nullptr && "m_pUtilities != NULL");
  assert(m_pCriticalSection != nullptr && "m_pCriticalSection != NULL");
  assert(m_pCrypt != nullptr && "m_pCrypt != NULL");
}

void CCrypt::InitVars(std::u16string fallbackKey) {
  m_pLogger = CDebugLogger::GetInstance();
  // A private utilities object, separate from the shared instance.
  m_pUtilities = std::make_unique<CUtilities>();
  m_pCriticalSection = std::make_unique<CKelvCriticalSection>(u"Crypt");
  m_pCrypt = std::make_unique<CVezOrori>(std::move(fallbackKey));
}

CCrypt::~CCrypt() {
  m_pCrypt.reset();
  m_pUtilities.reset();
  m_pCriticalSection.reset();
}

std::int32_t CCrypt::CryptText(const std::u16string& password, std::u16string& crypted, std::int32_t* random) {
  if (password.empty()) return KELV_EMPTY_TEXT;
  if (!random) return KELV_NULL_ARGUMENT;
  if (password.size() > kMaxPasswordLength) return KELV_INVALID_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, CRYPT_NAME(u"CryptText"), [&] {
    // Password "abc" with random number 42 gives the frame "0003abc0000000042" before the cipher
    // runs.
    crypted = Digits("%04ld", long(password.size()));
    // Zero asks for a fresh number, which is written back so that the caller learns it.
    if (*random == 0) *random = FirstDraw(std::uint32_t(std::time(nullptr)));
    crypted += password;
    crypted += Digits("%010ld", long(*random));
    m_pCrypt->TransformString(m_Key.c_str(), crypted);
    return KELV_OK;
  });
}

std::int32_t CCrypt::DecryptText(std::u16string& crypted, std::u16string& password, std::int32_t* random) {
  password.clear();
  if (crypted.empty()) return KELV_EMPTY_TEXT;
  if (!random) return KELV_NULL_ARGUMENT;
  const TCHAR* name = CRYPT_NAME(u"DecryptText");
  std::int32_t result = KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    // Works in place, so the caller's crypted text holds the deciphered frame afterwards.
    m_pCrypt->TransformString(m_Key.c_str(), crypted);
    std::u16string lengthField = crypted.substr(0, 4);
    if (!m_pUtilities->IsNumericString(lengthField)) {
      m_pLogger->Print(KELV_LEVEL_ERROR, name,
                       u"Could not detect length of the cryped text, text should be numeric >%s<",
                       lengthField.c_str());
      return KELV_INVALID_ARGUMENT;
    }
    // A frame too short for its two numeric fields.
    if (crypted.size() < kFrameLength) {
      m_pLogger->Print(KELV_LEVEL_ERROR, name,
                       u"Could not detect random value of the cryped text, text should be numeric >%s<", u"");
      return KELV_INVALID_ARGUMENT;
    }
    std::int64_t length = ReadLong(Narrow(lengthField), 10);
    // The random number follows the password, so for length 3 it starts at 7. A negative length is
    // used by its absolute value, which keeps the cast from wrapping.
    std::u16string randomField = crypted.substr(std::size_t(length < 0 ? -length : length) + 4, 10);
    if (!m_pUtilities->IsNumericString(randomField)) {
      // The field may lie inside the password when the length field is wrong: the
      // line shows only how long it is.
      std::u16string masked(randomField.size(), u'*');
      m_pLogger->Print(KELV_LEVEL_ERROR, name,
                       u"Could not detect random value of the cryped text, text should be numeric >%s<",
                       masked.c_str());
      return KELV_INVALID_ARGUMENT;
    }
    // The password is cut by the size of the whole frame: 17 characters less 14 leave the 3 after
    // the length field.
    password = crypted.substr(4, crypted.size() - kFrameLength);
    *random = ReadLong(Narrow(randomField), 10);
    return KELV_OK;
  });
  // Callers get either both values or an empty password and 0.
  if (result != KELV_OK) {
    password.clear();
    *random = 0;
  }
  return result;
}

}  // namespace nsKelvUtilities
