// setupsim: the simulated set-up target on a serial line.
//
//   setupsim --com <n> [--script <file>] [--password <text>]
//
// Maps a pseudo-terminal as COM<n> of the machine root (ORVANTA_ROOT), prints
// "ready COM<n>" and answers the direct serial line protocol until SIGINT or
// SIGTERM; then prints "exchanges <n> reboots <n>". Script lines (setup_target.h)
// come from the file and, while it runs, from standard input (a bad one is
// reported on standard error). --password stores the ciphered password record of
// that password with the program's cipher, as a device that had it set would hold.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "kelv/crypt/crypt.h"
#include "setup_target.h"

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

int Usage() {
  std::fprintf(stderr, "usage: setupsim --com <n> [--script <file>] [--password <text>]\n");
  return 2;
}

std::string CipheredRecord(const std::string& password) {
  nsKelvUtilities::CCrypt crypt;
  std::u16string crypted;
  std::int32_t random = 0;
  crypt.CryptText(std::u16string(password.begin(), password.end()), crypted, &random);
  std::string out;
  for (char16_t c : crypted) out.push_back(char(c & 0xFF));
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  unsigned com = 0;
  std::string script, password;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--com")
      com = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "--script")
      script = argv[++i];
    else if (arg == "--password")
      password = argv[++i];
    else
      return Usage();
  }
  if (com < 1 || com > 255) return Usage();

  sim::SetupModel model;
  sim::SetupTarget target(model);
  std::string error;
  if (!password.empty()) target.ApplyScriptLine("password-record " + CipheredRecord(password), &error);
  if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      std::fprintf(stderr, "setupsim: cannot read %s\n", script.c_str());
      return 1;
    }
    for (std::string line; std::getline(in, line);)
      if (!target.ApplyScriptLine(line, &error)) {
        std::fprintf(stderr, "setupsim: %s\n", error.c_str());
        return 1;
      }
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  if (!target.Start(com, &error)) {
    std::fprintf(stderr, "setupsim: %s\n", error.c_str());
    return 1;
  }
  std::printf("ready COM%u\n", com);
  std::fflush(stdout);
  std::thread input([&target] {
    std::string line, lineError;
    while (!g_stop && std::getline(std::cin, line))
      if (!target.ApplyScriptLine(line, &lineError)) std::fprintf(stderr, "setupsim: %s\n", lineError.c_str());
  });
  input.detach();
  while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  target.Stop();
  std::printf("exchanges %d reboots %d\n", target.Answered(), target.Reboots());
  return 0;
}
