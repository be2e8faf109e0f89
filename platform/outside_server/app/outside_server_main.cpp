// outside-commserver: the stand-in for the maker's separate communication server.
//
//   outside-commserver -RegServer     enter its class (this program as local server)
//   outside-commserver -UnregServer   remove it
//   outside-commserver [-Embedding]   serve until the last object is gone
#include <cstring>

#include "outside_server/outside_server.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (*word == '-' || *word == '/') ++word;
    if (std::strcmp(word, "RegServer") == 0) return outside_server::RegisterServer(platform::executable_path()) ? 1 : 0;
    if (std::strcmp(word, "UnregServer") == 0) return outside_server::UnregisterServer() ? 1 : 0;
  }
  return outside_server::Serve();
}
