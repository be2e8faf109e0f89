// A language file of any bytes as the port monitor and the applet read it: the
// lines of their components (numbers, separators, long lines read in pieces), and
// every text copied into buffers of several sizes as the dialogs take them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "langtexts/language_table.h"
#include "platform/files.h"

namespace {

// The port monitor's and the applet's tables; the path is computed once.
langtexts::LanguageTable g_tables[] = {langtexts::LanguageTable(1), langtexts::LanguageTable(2)};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  const std::string path = g_tables[0].path();
  platform::create_directories(path.substr(0, path.find_last_of("\\/")));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = g_tables[0].path();
  if (!platform::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  char buffer[64];
  for (langtexts::LanguageTable& table : g_tables) {
    table.release();  // the next request reads the file again
    for (unsigned number = 0; number <= langtexts::kTextCount; ++number) {
      const std::string text = table.text(number);
      // A text is one line's piece: no line end, never longer than a piece.
      if (text.size() > 255 || std::memchr(text.data(), '\n', text.size()) ||
          std::memchr(text.data(), '\r', text.size())) {
        abort();
      }
      const std::size_t bufferSize = 1 + number % sizeof buffer;
      langtexts::copy_text(text, buffer, bufferSize);
      if (std::memchr(buffer, '\0', bufferSize) == nullptr) abort();
    }
  }
  return 0;
}
