// slim_abandoning_client: a client of the compact-printer server for the tests:
// creates the class, opens the device named by its argument, sends a version
// read whose reply it never fetches, and ends without closing or releasing
// anything. Exit code 0 when all of that worked, 1 otherwise.
#include <unistd.h>

#include <string>

#include "platform/apartment.h"
#include "platform/com_runtime.h"
#include "platform/text.h"
#include "slimhost/slimhost_communication.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  if (FAILED(platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  platform::ComPtr<ISlimhostCommunication> server;
  if (platform::create_instance(CLSID_SlimhostCommunication, CLSCTX_LOCAL_SERVER, &server) != S_OK) return 1;
  LONG handle = -1, state = -1, receive = -1, err = -1;
  platform::Bstr device(platform::utf8_to_utf16(argv[1]));
  if (server->Open(device.get(), platform::Bstr(u"spoolgate").get(), &handle, &state) != S_OK || state != 0) return 1;
  // A read of 0x970C: "C6A0", NUL, a header left to the server, the command.
  platform::Bstr tel = platform::Bstr::from_bytes(std::string("C6A0\0\x00\x00\x00\x00\x97\x0C", 11));
  if (server->SendRequest(handle, &receive, tel.get(), 5000, &err) != S_OK || err != 0) return 1;
  _exit(0);  // no Close, no Release: the connection simply ends
}
