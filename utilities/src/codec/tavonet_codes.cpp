// The codec object, its records, the letter tables, the vocabulary and the
// conversions between readable, hex and decimal codes.
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "kelv/codec/tavonet.h"
#include "kelv/kelv_operation.h"
#include "tavonet_text.h"

namespace nsKelvUtilities {

namespace {
// Function type letter -> digit.
constexpr char16_t kFunctionTypes[][2] = {{u'G', u'0'}, {u'A', u'1'}, {u'P', u'3'}, {u'L', u'4'},
                                          {u'D', u'5'}, {u'E', u'6'}, {u'S', u'7'}, {u'W', u'9'},
                                          {u'X', u'A'}, {u'V', u'B'}, {u'M', u'D'}};
// Subfunction type letter -> digit.
constexpr char16_t kSubFunctionTypes[][2] = {{u'X', u'0'}, {u'W', u'1'}, {u'L', u'2'},
                                             {u'D', u'3'}, {u'V', u'6'}, {u'T', u'7'}};

// One row holds up to twelve two-letter pairs. A shorter row leaves its remaining pointers null,
// so a walk over pairs has to test each pointer before comparing.
struct VocabularyRow {
  char type;
  const char16_t* pairs[12];
};
// Each row is keyed by the second letter of its pairs. The vocabulary stands apart from the letter
// tables above: "YW" is listed here, yet Y has no function digit, and "WM" is listed although M
// has no subfunction digit. A change to one does not carry over to the other.
constexpr VocabularyRow kVocabulary[] = {
    {'X', {u"LX", u"DX", u"EX", u"WX", u"YX", u"XX"}},
    {'W', {u"GW", u"PW", u"AW", u"LW", u"DW", u"EW", u"SW", u"VW", u"WW", u"XW", u"YW", u"MW"}},
    {'L', {u"GL", u"PL", u"AL", u"LL", u"DL", u"EL", u"SL", u"VL", u"WL", u"XL", u"YL", u"ML"}},
    {'V', {u"GV", u"PV", u"LV", u"DV", u"EV", u"SV", u"WV", u"XV", u"MV"}},
    {'D', {u"GD", u"WD", u"YD", u"PD"}},
    {'T', {u"GT", u"PT", u"LT", u"DT", u"ET", u"ST", u"WT", u"XT", u"YT", u"MT"}},
    {'M', {u"WM"}},
};

// The buffer is zero-filled and one character longer than the capacity, so the copy is terminated
// even when the text is cut to fit. The caller takes over the new[] buffer.
TCHAR* NewText(const std::u16string& text, size_t capacity) {
  TCHAR* buffer = new TCHAR[capacity + 1]();
  text.copy(buffer, std::min(text.size(), capacity));
  return buffer;
}
}  // namespace

// Only the first two characters count, and case matters: "LX12" gives 'X', "lx12" gives 0. A text
// shorter than two characters also gives 0.
char TavoNetVocabularyType(const std::u16string& code) {
  if (code.size() < 2) return 0;
  std::u16string pair = code.substr(0, 2);
  for (const auto& row : kVocabulary)
    for (const char16_t* p : row.pairs)
      if (p && pair == p) return row.type;
  return 0;
}

CTavoNet::CTavoNet() {
  InitVars();
  assert(m_pLogger != nullptr && "m_pLogger != NULL");
  assert(m_pUtilities != nullptr && "m_pUtilities != NULL");
  assert(m_pCriticalSection != nullptr && "m_pCriticalSection != NULL");
}

// The logger is the process-wide instance and is only borrowed; the other three objects belong to
// the codec.
void CTavoNet::InitVars() {
  m_pLogger = CDebugLogger::GetInstance();
  m_pUtilities = std::make_unique<CUtilities>();
  m_pTrace = std::make_unique<CKelvTrace>(KELV_LEVEL_DEBUG);
  m_pCriticalSection = std::make_unique<CKelvCriticalSection>(u"TavoNet");
}

CTavoNet::~CTavoNet() {
  m_pTrace.reset();
  m_pUtilities.reset();
  m_pCriticalSection.reset();
}

// The record is overwritten without being freed, so a record already held there must be deleted
// first. The non-throwing new lets a failed allocation be logged and answered with its own code
// instead of ending in the catch-all as an exception.
std::int32_t CTavoNet::AllocateTavoNetTelegramData(TavoNetTelegramData** record) {
  if (!record) return KELV_NULL_ARGUMENT;
  const TCHAR* name = TAVO_NAME(u"AllocateTavoNetTelegramData");
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    *record = new (std::nothrow) TavoNetTelegramData();
    if (!*record) {
      m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Could not allocate memory");
      return KELV_NO_MEMORY;
    }
    return KELV_OK;
  });
}

// Takes no lock. Setting the pointer to null makes a second call on the same variable harmless.
std::int32_t CTavoNet::DeleteTavoNetTelegramData(TavoNetTelegramData** record) {
  if (record) {
    delete *record;
    *record = nullptr;
  }
  return KELV_OK;
}

// Deletes the records the map points to and then empties the map, which would otherwise keep
// dangling pointers. The map stores untyped pointers, so each one must have been put in as a
// TavoNetTelegramData; nothing here can check that.
std::int32_t CTavoNet::DeleteTavoNetTelegramData(CKelvIndexPointerMap* records) {
  if (!records || records->Empty()) return KELV_OK;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"DeleteTavoNetTelegramData"), [&] {
    int size = records->Size();
    for (int position = 0; position < size; ++position) {
      std::int32_t index = 0;
      void* pointer = nullptr;
      if (records->Get(position, index, pointer) == 0) delete static_cast<TavoNetTelegramData*>(pointer);
    }
    records->Clear();
    return KELV_OK;
  });
}

// Shared by the four letter and digit translations. The result is a new buffer with one translated
// character, "$" when the table has no entry, or an empty text for an empty input. An unknown
// input is therefore not an error code: callers have to look for the "$".
std::int32_t CTavoNet::LookUp(const TCHAR* name, const TCHAR* input, TCHAR** output, const char16_t (*table)[2],
                              size_t entries) {
  if (!input || !output) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    std::u16string in(input);
    std::u16string out;
    if (!in.empty()) {
      out = u"$";
      // Input of two or more characters skips the search and keeps the "$". The search runs on
      // after a hit, so the first column of a table must not hold a character twice, or the later
      // row would win.
      if (in.size() == 1)
        for (size_t i = 0; i < entries; ++i)
          if (AsciiUpper(in[0]) == table[i][0]) out = std::u16string(1, table[i][1]);
    }
    *output = NewText(out, in.size());
    return KELV_OK;
  });
}

namespace {
// The reverse of a table: digit -> letter.
template <size_t N>
struct Reversed {
  char16_t rows[N][2];
  constexpr explicit Reversed(const char16_t (&table)[N][2]) : rows{} {
    for (size_t i = 0; i < N; ++i) {
      rows[i][0] = table[i][1];
      rows[i][1] = table[i][0];
    }
  }
};
constexpr Reversed kFunctionDigits(kFunctionTypes);
constexpr Reversed kSubFunctionDigits(kSubFunctionTypes);
}  // namespace

std::int32_t CTavoNet::GetFunctionTypeValue(const TCHAR* letter, TCHAR** digit) {
  return LookUp(TAVO_NAME(u"GetFunctionTypeValue"), letter, digit, kFunctionTypes, std::size(kFunctionTypes));
}
std::int32_t CTavoNet::GetFunctionTypeChar(const TCHAR* digit, TCHAR** letter) {
  return LookUp(TAVO_NAME(u"GetFunctionTypeChar"), digit, letter, kFunctionDigits.rows,
                std::size(kFunctionDigits.rows));
}
std::int32_t CTavoNet::GetSubFunctionTypeValue(const TCHAR* letter, TCHAR** digit) {
  return LookUp(TAVO_NAME(u"GetSubFunctionTypeValue"), letter, digit, kSubFunctionTypes,
                std::size(kSubFunctionTypes));
}
std::int32_t CTavoNet::GetSubFunctionTypeChar(const TCHAR* digit, TCHAR** letter) {
  return LookUp(TAVO_NAME(u"GetSubFunctionTypeChar"), digit, letter, kSubFunctionDigits.rows,
                std::size(kSubFunctionDigits.rows));
}

// The fixed offsets suit a four-character code: "GW12" gives the pair "GW", the number "12", the
// function type "G" and the subfunction type "W". The outputs are set one after another, so after
// an exception some may already hold buffers; start them as null and free them whatever the
// result.
std::int32_t CTavoNet::Disassemble(const TCHAR* name, const TCHAR* code, TCHAR** pair, TCHAR** number,
                                   TCHAR** functionType, TCHAR** subFunctionType) {
  if (!code || !pair || !number || !functionType || !subFunctionType) return KELV_NULL_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    std::u16string text(code);
    size_t half = text.size() / 2;
    std::u16string p = text.substr(0, half);
    std::u16string n = SafeSub(text, 2, half);
    size_t quarter = p.size() / 2;
    *pair = NewText(p, p.size());
    *number = NewText(n, n.size());
    *functionType = NewText(p.substr(0, quarter), quarter);
    *subFunctionType = NewText(SafeSub(p, 1, quarter), quarter);
    return KELV_OK;
  });
}

std::int32_t CTavoNet::DisassembleTavoNetCommand(const TCHAR* code, TCHAR** pair, TCHAR** number,
                                                 TCHAR** functionType, TCHAR** subFunctionType) {
  return Disassemble(TAVO_NAME(u"DisassembleTavoNetCommand"), code, pair, number, functionType, subFunctionType);
}

std::int32_t CTavoNet::DisassembleHexValue(const TCHAR* code, TCHAR** pair, TCHAR** number, TCHAR** functionType,
                                           TCHAR** subFunctionType) {
  return Disassemble(TAVO_NAME(u"DisassembleHexValue"), code, pair, number, functionType, subFunctionType);
}

namespace {
// Owns the texts of one split and frees them with the utilities' FreeBuffer.
struct SplitTexts {
  CUtilities& utilities;
  TCHAR* pair = nullptr;
  TCHAR* number = nullptr;
  TCHAR* functionType = nullptr;
  TCHAR* subFunctionType = nullptr;
  TCHAR* first = nullptr;
  TCHAR* second = nullptr;
  ~SplitTexts() {
    for (TCHAR** t : {&pair, &number, &functionType, &subFunctionType, &first, &second}) utilities.FreeBuffer(t);
  }
};
}  // namespace

// "GW12" becomes "0112": G gives 0, W gives 1, and the number is copied as it is. An unknown
// letter still succeeds, so "QW12" becomes "$112". The nested calls enter the same lock again,
// which works only because it is re-entrant.
std::int32_t CTavoNet::ConvertTavoNet2Hex(const TCHAR* code, TCHAR** hex) {
  if (!code || !hex) return KELV_FAILED;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertTavoNet2Hex"), [&] {
    SplitTexts s{*m_pUtilities};
    // The order matters, since the look-ups read the texts of the split. Stopping at the first
    // failure also keeps null pointers out of the string building below.
    if (DisassembleTavoNetCommand(code, &s.pair, &s.number, &s.functionType, &s.subFunctionType) != 0 ||
        GetFunctionTypeValue(s.functionType, &s.first) != 0 ||
        GetSubFunctionTypeValue(s.subFunctionType, &s.second) != 0)
      return KELV_FAILED;
    std::u16string joined = std::u16string(s.first) + s.second + s.number;
    *hex = NewText(joined, joined.size());
    return KELV_OK;
  });
}

// The reverse path: "0112" becomes "GW12". A first digit without a letter, such as 2, gives "$W12"
// with a success code.
std::int32_t CTavoNet::ConvertHex2TavoNet(const TCHAR* hex, TCHAR** code) {
  if (!hex || !code) return KELV_FAILED;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertHex2TavoNet"), [&] {
    SplitTexts s{*m_pUtilities};
    if (DisassembleHexValue(hex, &s.pair, &s.number, &s.functionType, &s.subFunctionType) != 0 ||
        GetFunctionTypeChar(s.functionType, &s.first) != 0 || GetSubFunctionTypeChar(s.subFunctionType, &s.second) != 0)
      return KELV_FAILED;
    std::u16string joined = std::u16string(s.first) + s.second + s.number;
    *code = NewText(joined, joined.size());
    return KELV_OK;
  });
}

// Refuses a pointer that already holds a buffer, so nothing is overwritten. Only the low 16 bits
// count and leading zeros are kept: 274 gives "0112", and -1 passed in as unsigned gives "FFFF".
std::int32_t CTavoNet::ConvertDecimal2Hex(std::uint32_t value, TCHAR** hex) {
  if (!hex || *hex) return KELV_FAILED;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertDecimal2Hex"), [&] {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%.4X", value & 0xFFFFu);
    *hex = NewText(Widen(digits), 4);
    return KELV_OK;
  });
}

// Goes through the hex form: 274 becomes "0112" and then "GW12".
std::int32_t CTavoNet::ConvertDecimal2TavoNet(std::int32_t value, TCHAR** code) {
  if (!code) return KELV_FAILED;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertDecimal2TavoNet"), [&] {
    TCHAR* hex = nullptr;
    std::int32_t result = ConvertDecimal2Hex(std::uint32_t(value), &hex);
    if (result == 0) result = ConvertHex2TavoNet(hex, code);
    // Reached after a failure as well, because the nested operations turn their exceptions into
    // result codes.
    m_pUtilities->FreeBuffer(&hex);
    return result;
  });
}

// Keeps the low 16 bits and reads them as signed, so 0xB012 (45074) is stored as -20462.
// ConvertDecimal2Hex masks to 16 bits again, which brings such a negative value back to "B012".
std::int32_t CTavoNet::ReadLine(const TCHAR* name, const TCHAR* text, int base, short* value) {
  if (!text || !value) return KELV_FAILED;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, name, [&] {
    *value = static_cast<short>(static_cast<std::uint16_t>(ReadLong(Narrow(text), base)));
    return KELV_OK;
  });
}

std::int32_t CTavoNet::ConvertHex2Decimal(const TCHAR* hex, short* value) {
  return ReadLine(TAVO_NAME(u"ConvertHex2Decimal"), hex, 16, value);
}

// Passes base 10, so despite the name the text is read as a decimal number.
std::int32_t CTavoNet::ConvertHex2Hex(const TCHAR* text, short* value) {
  return ReadLine(TAVO_NAME(u"ConvertHex2Hex"), text, 10, value);
}

// Chains two conversions: "GW12" becomes "0112" and then 274.
std::int32_t CTavoNet::ConvertTavoNet2Decimal(const TCHAR* code, short* value) {
  if (!code || !value) return KELV_FAILED;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"ConvertTavoNet2Decimal"), [&] {
    TCHAR* hex = nullptr;
    std::int32_t result = ConvertTavoNet2Hex(code, &hex);
    if (result == 0) result = ConvertHex2Decimal(hex, value);
    m_pUtilities->FreeBuffer(&hex);
    return result;
  });
}

// A code is known when both leading hex digits have a letter, that is, when the readable form has
// no "$": 274 gives "GW12" and true, 8466 (hex 2112) gives "$W12" and false. The vocabulary is not
// consulted, so "GX12" counts as known although no row lists "GX". The answer is set to false
// first and stays so on failure.
std::int32_t CTavoNet::IsTavoNetCommand(std::int32_t code, bool* known) {
  if (!known) return KELV_NULL_ARGUMENT;
  *known = false;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"IsTavoNetCommand"), [&] {
    TCHAR* readable = nullptr;
    std::int32_t result = ConvertDecimal2TavoNet(code, &readable);
    if (result == 0 && readable) *known = std::u16string(readable).find(u'$') == std::u16string::npos;
    m_pUtilities->FreeBuffer(&readable);
    return result;
  });
}

std::int32_t CTavoNet::IsTavoNetCommand(const TCHAR* hex, bool* known) {
  if (!hex || !known) return KELV_NULL_ARGUMENT;
  *known = false;
  // Exactly four characters are required, the length the split is laid out for. The answer is
  // already false when another length is refused.
  if (std::char_traits<TCHAR>::length(hex) != 4) return KELV_INVALID_ARGUMENT;
  return KelvLockedOperation(*m_pCriticalSection, m_pLogger, TAVO_NAME(u"IsTavoNetCommand"), [&] {
    TCHAR* readable = nullptr;
    std::int32_t result = ConvertHex2TavoNet(hex, &readable);
    if (result == 0 && readable) *known = std::u16string(readable).find(u'$') == std::u16string::npos;
    m_pUtilities->FreeBuffer(&readable);
    return result;
  });
}

}  // namespace nsKelvUtilities
