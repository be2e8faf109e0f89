// The card service's records as the communication server receives them: the
// service methods that hand records and byte strings out, called through the
// object layer against a peer (the "card service") whose answer is the fuzz input.
#include <cstdint>

#include "com_client_call.h"
#include "comdpr/com_dpr.h"

// Drives seven methods of IComDpr2 through a proxy, one call per input. The first input byte picks
// the method and the remaining bytes become the peer's answer, which is already waiting when the
// call is made. Results and error codes are ignored, since a failed call is a valid outcome; what
// matters is that the call returns and its out values can be freed. The setup here runs once,
// before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t method = in.Byte();
  fuzz::CallAgainstPeer<IComDpr2>(in.Rest(), [method](IComDpr2* s) {
    USHORT error = 0;
    // For example, a first byte of 9 gives 9 % 7 = 2 and calls ComTelSend; a remainder of 6 falls
    // to default.
    switch (method % 7) {
      case 0: {
        TYtelFlussKont flow{};
        TYtelEmpfAntw_ header{};
        // Starts as null so that the free below has a defined value even when the call fails
        // without setting it.
        BSTR bytes = nullptr;
        s->ComTelPcGetQueueData(484, &flow, &header, &bytes, &error);
        platform::SysFreeString(bytes);
        break;
      }
      case 1: {
        TYtelFlussKont flow{};
        TYtelEmpfAntw_ header{};
        BSTR bytes = nullptr;
        USHORT handle = 0;
        s->ComTelPcGetQueueData2(484, &flow, &header, &bytes, &handle, &error);
        platform::SysFreeString(bytes);
        break;
      }
      case 2: {
        TYtelSendAnf_ request{};
        TYtelBroadErr broadErr{};
        // An argument going in: the Bstr owns it and frees it at the end of the case, so there is
        // no SysFreeString here.
        platform::Bstr bytes = platform::Bstr::from_bytes("data");
        s->ComTelSend(4, 1, request, bytes.get(), &broadErr, &error);
        break;
      }
      case 3: {
        TYtelSendAnf_ request{};
        TYtelBroadErr2 broadErr{};
        platform::Bstr bytes = platform::Bstr::from_bytes("data");
        s->ComTelSend2(4, 1, request, bytes.get(), &broadErr, &error);
        break;
      }
      case 4: {
        TYserviceTelParam params{};
        s->ComProfibusInitTelSpontData(1, 2, 3, &params, 1, &error);
        break;
      }
      case 5: {
        TYtelAddr address{};
        USHORT maxSize = 0, usedSize = 0;
        BSTR bytes = nullptr;
        BYTE status = 0;
        s->ComPfbGet(&address, &maxSize, &usedSize, &bytes, 100, &status, &error);
        platform::SysFreeString(bytes);
        break;
      }
      default: {
        BYTE major = 0, minor = 0;
        s->ComDprGetVersion(&major, &minor, 1, &error);
        break;
      }
    }
  });
  return 0;
}
