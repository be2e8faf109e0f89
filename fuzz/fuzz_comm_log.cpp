// A communication trace of any bytes through the applet's communication-log
// analyser: each line (time stamp, telegram as hexadecimal text) analysed for the
// main and the compact printer, the telegram items and the compressed pixel data
// decoded on their own, and a whole trace file analysed into its output file.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "logging/comm_log_analyzer.h"
#include "platform/files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.Byte();
  const bool compact = (mode & 1) != 0;
  const std::uint32_t pixels = in.Word();
  const std::string_view text = in.Rest();
  switch ((mode >> 1) % 3) {
    case 0: {
      std::string_view rest = text;
      while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        AnalyzeTraceLine(rest.substr(0, end), compact);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
      break;
    }
    case 1: {
      std::string out;
      DecodeTelegramLine(out, compact, text);
      out.clear();
      DecodeRasterData(out, compact, pixels % 2048, text, static_cast<std::uint32_t>(text.size() / 2 + pixels % 7));
      std::uint32_t value = 0;
      const std::string zeroEnded(text);
      ParseHex(zeroEnded.c_str(), static_cast<int>(pixels % 10), &value);
      break;
    }
    default: {
      static const std::string trace = platform::to_native_path("C:\\fuzz\\trace.log");
      static const std::string output = platform::to_native_path("C:\\fuzz\\trace.txt");
      static const DWORD made = platform::create_directories("C:\\fuzz");
      (void)made;
      if (platform::write_file_atomic(trace, text)) AnalyzeCommLog(trace, output, compact);
      break;
    }
  }
  return 0;
}
