// Response rules: a rule text as the server's rule table writes it, then a request
// and a reply telegram from the input checked against the rule.
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "channel/response_rule.h"
#include "tavo_tel.h"
#include "tavo_tel_mgr.h"

namespace {

// Gives back a telegram the caller must release with FreeTel, or null when creating or filling it
// fails.
CTavoTel* TelFrom(std::string_view bytes) {
  // Room for 8 bytes beyond the content: 10 input bytes ask for 18.
  CTavoTel* tel = TavoCreateTel(1, static_cast<WORD>(bytes.size() + 8));
  if (tel && !tel->SetContent(bytes.data(), bytes.size())) {
    FreeTel(tel);
    return nullptr;
  }
  return tel;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  TavoTelMgrInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string_view text = in.Until('\n');
  // Bit 0 picks the rule class, bit 1 the access: 3 means SV02 with write.
  const std::uint8_t flags = in.Byte();
  const std::string_view requestBytes = in.Take(in.Byte());
  const std::string_view replyBytes = in.Rest();

  auto rule = (flags & 1) ? std::make_unique<CTavoResponseBehaviourDescSV02>()
                          : std::make_unique<CTavoResponseBehaviourDesc>();
  // No outcome of ParseRule is checked, so a key it leaves unset stays 0 below.
  WORD key = 0;
  ParseRule(text, *rule, key);
  CTavoTel* request = TelFrom(requestBytes);
  CTavoTel* reply = TelFrom(replyBytes);
  if (request && reply) {
    rule->Evaluate(request);
    bool more = false;
    rule->IsValidResponse(reply, more, key, (flags & 2) ? TAVOTEL_ACCESS_WRITE : TAVOTEL_ACCESS_READ);
  }
  CTavoResponseBehaviourMgr mgr;
  // The move empties `rule`, so its checks must come before this.
  mgr.Add(key, std::move(rule));
  mgr.Find(key);
  // Freed separately, since one may be null while the other exists.
  if (request) FreeTel(request);
  if (reply) FreeTel(reply);
  return 0;
}
