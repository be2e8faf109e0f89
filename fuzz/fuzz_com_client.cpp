// The object layer's calling end: each method kind of the test interface (values,
// byte strings, wide text, records in and out, an object out) called against a
// peer whose answer is the fuzz input.
#include <cstdint>

#include "com_client_call.h"
#include "test_object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t method = in.Byte();
  fuzz::CallAgainstPeer<ITestObject>(in.Rest(), [method](ITestObject* o) {
    switch (method % 6) {
      case 0: {
        LONG sum = 0;
        o->Add(1, 2, &sum);
        break;
      }
      case 1: {
        platform::Bstr text(u"in");
        BSTR out = nullptr;
        o->Echo(text.get(), &out);
        platform::SysFreeString(out);
        break;
      }
      case 2: {
        GUID g{};
        DWORD value = 1;
        LONG length = 0;
        o->Mix(u"text", g, &g, &value, &length);
        break;
      }
      case 3: {
        DWORD pid = 0;
        LONG live = 0, serial = 0;
        o->GetInfo(&pid, &live, &serial);
        break;
      }
      case 4: {
        ITestObject* child = nullptr;
        if (SUCCEEDED(o->MakeChild(&child)) && child) child->Release();
        break;
      }
      default: {
        LONG untouched = 7;
        o->Positive(&untouched);
        break;
      }
    }
  });
  return 0;
}
