// A telegram from any byte string, read by every reader the servers apply to what
// a device or a client sends: the acknowledgement test, the walker, the operand
// finder, the result reader, text operands, the operand check and the conversions
// back to text.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/bstr.h"
#include "tavo_tel.h"
#include "tavo_tel_converter.h"
#include "tavo_tel_mgr.h"
#include "tavo_tel_parser.h"

namespace {

class Walker : public CTavoTelParser {
 public:
  explicit Walker(WORD stopAt) : stopAt_(stopAt) {}
  void OnCommand(WORD code) override {
    ++count;
    // Read a value or a text where the code says there is one, as visitors do.
    const int kind = GetCmdType(code);
    if (kind == 1) {
      const size_t at = Telegram()->ReadOffset();
      WORD v;
      Telegram()->GetWord(&v);
      Telegram()->SetReadOffset(at);
    }
    if (code == stopAt_) StopParsing();
  }
  size_t count = 0;

 private:
  WORD stopAt_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  TavoTelMgrInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::Input in(data, size);
  const WORD wanted = in.Word();
  const std::string_view bytes = in.Rest();
  CTavoTel* tel = TavoCreateTel(1, static_cast<WORD>(std::min<size_t>(bytes.size() + 8, TAVO_TEL_MAX_DATA_SIZE)));
  if (!tel) return 0;
  if (!tel->SetContent(bytes.data(), bytes.size())) {
    FreeTel(tel);
    return 0;
  }
  WORD result = 0, status = 0, extra = 0;
  tel->IsAck(&result, &status, &extra);
  TavoTelGetResult(tel, &result);
  Walker walker(wanted);
  walker.Parse(tel);
  CTavoTelGetOp finder;
  SHORT value = 0;
  finder.GetOp(tel, wanted, &value);
  TavoTelOperandsFit(tel);
  WORD word;
  BYTE b2, b3;
  tel->GetHeader(&word, &b2, &b3);

  // Every operand as the servers step over them, and each data block as text.
  tel->StartRead();
  for (int i = 0; i < 256 && tel->ReadOffset() < tel->ReadLimit(); ++i) {
    const size_t at = tel->ReadOffset();
    WORD code;
    if (!tel->GetWord(&code)) break;
    const int kind = CTavoTelParser::GetCmdType(code);
    if (kind == 5) {
      char text[64];
      tel->GetTxt(text, sizeof text);
      std::string whole;
      tel->SetReadOffset(at + 2);
      tel->GetTxt(whole);
    } else if (kind == 4) {
      if (!tel->GetVOpBegin()) break;
    } else {
      tel->SetReadOffset(at);
      if (!tel->SkipCom()) break;
    }
    if (tel->ReadOffset() <= at) break;
  }

  TavoBuffer hex;
  if (CTavoTelConverter::TavoTelToAscii(tel, &hex, nullptr) == 0) FreeTelText(&hex);
  BSTR str = nullptr;
  if (TavoTelToBstr(tel, &str) == 0) {
    CTavoTel* back = nullptr;
    if (BstrToTavoTel(str, &back) == 0 && back) FreeTel(back);
  }
  platform::SysFreeString(str);
  FreeTel(tel);
  return 0;
}
