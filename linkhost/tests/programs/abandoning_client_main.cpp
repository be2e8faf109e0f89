// abandoning_client: a client of the communication server for the tests that
// creates the class, opens the device named by its argument, sends a request it
// never reads, and ends without releasing anything. Exit code 0 when all of that
// worked, 1 otherwise. With the second argument "wait" it sends a read of 0x0121
// instead and waits for its response without limit (the test kills it there).
#include <unistd.h>

#include <string>

#include "linkhost/tavo_driver_communication.h"
#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  if (FAILED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  platform::ComPtr<ITavoDriverCommunication> server;
  if (platform::create_instance(CLSID_TavoDriverCommunication, CLSCTX_LOCAL_SERVER, &server) != S_OK) return 1;
  LONG handle = -1, state = -1, receive = -1, err = -1;
  platform::Bstr device(platform::utf8_to_utf16(argv[1]));
  if (server->Open(device.get(), platform::Bstr(u"spoolgate").get(), &handle, &state) != S_OK || state != 0) return 1;
  const bool wait = argc > 2 && std::string(argv[2]) == "wait";
  // A read of 0x0120 (or 0x0121): "C8A0", NUL, a header left to the server, the
  // command, its value.
  std::string request("C8A0\0\x00\x00\x00\x00\x01\x20\x00\x00", 13);
  if (wait) request[10] = '\x21';
  platform::Bstr tel = platform::Bstr::from_bytes(request);
  if (server->SendRequest(handle, &receive, tel.get(), 5000, &err) != S_OK || err != 0) return 1;
  if (wait) {
    BSTR reply = nullptr;
    LONG more = 0;
    server->ReceiveResponse(handle, receive, &reply, &more, -1, &err);
    return 1;  // the test ends this client while it waits
  }
  _exit(0);  // no Close, no Release: the connection simply ends
}
