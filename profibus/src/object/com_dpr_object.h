// ComDpr, the card service's object class: one object per client. Its methods
// hand their records and byte strings to the workers under the object's client
// identity and report every outcome in their last out-parameter (S_OK always).
// The object's end logs its client off: every device and connection it still
// holds goes, as when the client calls ComProfibusExit.
#pragma once
#include "bookkeeping/card_channels.h"
#include "comdpr/com_dpr.h"
#include "platform/com_object.h"

namespace profibus {

// IComDpr is the default interface; each method of IComDpr2's first 15 is the
// same method.
class CComDpr : public platform::ComObject<IComDpr, IComDpr2> {
 public:
  CComDpr();
  ~CComDpr() override;
  CComDpr(const CComDpr&) = delete;
  CComDpr& operator=(const CComDpr&) = delete;

  ClientId client() const { return client_; }

#define PB_DECLARE_METHOD(I, name, params, args) HRESULT name params override;
  COM_DPR2_METHODS(PB_DECLARE_METHOD, IComDpr2)
#undef PB_DECLARE_METHOD

 private:
  const ClientId client_;
};

}  // namespace profibus
