// The alternating-step keystream of the password cipher and its key schedule.
#include "kelv/crypt/vezorori.h"

#include "kelv/kelv_operation.h"

// Enciphers and deciphers text with a keystream from three shift registers, where the output bit
// of A decides whether B or C advances. TransformString reloads the registers from the key and
// then transforms the characters in order. Each byte moves the registers on, so a text comes back
// only if it is run from the start with the same key. The public methods share the registers under
// one critical section.
#define VEZ_NAME(op) u"nsKelvUtilities::CVezOrori::" op

namespace nsKelvUtilities {

namespace {
// Seeds for a register that the key leaves at zero (no key of one character or more does).
constexpr std::uint32_t kSeedA = 0x6A09E667u, kSeedB = 0xBB67AE85u, kSeedC = 0x3C6EF372u;
// Step uses a feedback and a set mask after a 1 bit, and a clear mask after a 0 bit.
constexpr std::uint32_t kFeedbackA = 0x35769109u, kFeedbackB = 0x11776553u, kFeedbackC = 0x21734778u;
constexpr std::uint32_t kClearA = 0x2DDBCBBCu, kClearB = 0x9BDCEBEBu, kClearC = 0x4EEBCACBu;
constexpr std::uint32_t kSetA = 0x03852431u, kSetB = 0xF5228384u, kSetC = 0xC3933951u;
constexpr std::size_t kKeyLength = 12;

// One step of a register; answers the bit it shifted in.
unsigned Step(std::uint32_t& reg, std::uint32_t feedback, std::uint32_t clear, std::uint32_t set) {
  if (reg & 1u) {
    reg = ((reg ^ feedback) >> 1) | set;
    return 1;
  }
  reg = (reg >> 1) & clear;
  return 0;
}
}  // namespace

std::u16string CVezOrori::DefaultFallbackKey() {
  static const char kDigits[] = "5A913EE708B46C2FD971A31D";
  std::u16string key;
  // Two hex digits make one character; the - 1 leaves out the terminator that sizeof counts.
  for (std::size_t i = 0; i + 1 < sizeof kDigits - 1; i += 2) {
    auto value = [](char c) { return unsigned(c <= '9' ? c - '0' : c - 'A' + 10); };
    key.push_back(char16_t(value(kDigits[i]) * 16 + value(kDigits[i + 1])));
  }
  return key;
}

CVezOrori::CVezOrori(std::u16string fallbackKey)
    : m_pLogger(CDebugLogger::GetInstance()),
      m_pUtilities(std::make_unique<CUtilities>()),
      m_pCriticalSection(std::make_unique<CKelvCriticalSection>(u"VezOrori")),
      m_FallbackKey(std::move(fallbackKey)),
      m_RegisterA(kSeedA),
      m_RegisterB(kSeedB),
      m_RegisterC(kSeedC) {}

CVezOrori::~CVezOrori() = default;

void CVezOrori::TransformString(const TCHAR* key, std::u16string& text) {
  if (!key) {
    text.clear();
    return;
  }
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, VEZ_NAME(u"TransformString"), [&] {
    // SetKey enters the critical section that is already held here, so the section must admit its
    // owning thread again.
    SetKey(key);
    for (char16_t& c : text) {
      // Only the low byte takes part, so characters above 255 do not survive the round trip.
      unsigned char byte = static_cast<unsigned char>(c & 0xFF);
      TransformCharUnlocked(byte);
      c = byte;
    }
    return 0;
  });
}

void CVezOrori::SetKey(const TCHAR* key) {
  if (!key) return;
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, VEZ_NAME(u"SetKey"), [&] {
    m_Key = key;
    // m_Key keeps the key as given, so GetKey answers an empty text while the fallback is in use.
    LoadRegisters(m_Key.empty() ? m_FallbackKey : m_Key);
    return 0;
  });
}

void CVezOrori::LoadRegisters(const std::u16string& key) {
  std::u16string working = key;
  // Repeat the key from its beginning until it has 12 characters.
  for (std::size_t i = 0; !working.empty() && working.size() < kKeyLength; ++i) working.push_back(working[i]);
  // Cuts longer keys to 12 characters; "abc" has become "abcabcabcabc" by now.
  working.resize(kKeyLength, u'\0');
  for (std::size_t i = 0; i < 4; ++i) {
    // Four shifts by 8 push out all 32 old bits, so no earlier state remains.
    m_RegisterA = (m_RegisterA << 8) | working[i];
    m_RegisterB = (m_RegisterB << 8) | working[i + 4];
    m_RegisterC = (m_RegisterC << 8) | working[i + 8];
  }
  // A register at zero would stay there and give only 0 bits.
  if (m_RegisterA == 0) m_RegisterA = kSeedA;
  if (m_RegisterB == 0) m_RegisterB = kSeedB;
  if (m_RegisterC == 0) m_RegisterC = kSeedC;
}

void CVezOrori::GetKey(std::u16string& key) {
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, VEZ_NAME(u"GetKey"), [&] {
    key = m_Key;
    return 0;
  });
}

// Continues from the current register state without reloading the key.
void CVezOrori::TransformChar(unsigned char& byte) {
  KelvLockedOperation(*m_pCriticalSection, m_pLogger, VEZ_NAME(u"TransformChar"), [&] {
    TransformCharUnlocked(byte);
    return 0;
  });
}

void CVezOrori::TransformCharUnlocked(unsigned char& byte) {
  // The register that does not advance keeps contributing its last bit, so both need a value
  // before the first step.
  unsigned b = m_RegisterB & 1u;
  unsigned c = m_RegisterC & 1u;
  unsigned k = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (Step(m_RegisterA, kFeedbackA, kClearA, kSetA))
      b = Step(m_RegisterB, kFeedbackB, kClearB, kSetB);
    else
      c = Step(m_RegisterC, kFeedbackC, kClearC, kSetC);
    // The first bit produced ends up as the highest bit of k.
    k = ((k << 1) | (b ^ c)) & 0xFFu;
  }
  // Equal values would give 0, which would end a zero-terminated text, so the byte stays as it is.
  // The inverse meets the same equality and leaves it too. With k 0x41, 0x42 becomes 0x03 and then
  // 0x42 again.
  if (k != byte) byte = static_cast<unsigned char>(byte ^ k);
}

}  // namespace nsKelvUtilities
