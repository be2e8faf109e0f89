// What the console installer reads from outside: its command line (split into
// words in place, each word looked up as an option), the names of the INF files
// in the INF folder (the next free "oem<N>.inf" name, as a set-up script asks
// for it) and a driver package's INF file copied into that folder.
//
// Input: the command line, a NUL, then names of INF-folder files separated by
// '/', a NUL, then the INF file's bytes.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "command/install_context.h"
#include "command/option_table.h"
#include "command/split_command_line.h"
#include "fuzz_support.h"
#include "lists/list_workers.h"
#include "platform/files.h"
#include "spool/oem_inf.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::string_view commandLine = in.Until('\0');
  const std::string_view names = in.Until('\0');
  const std::string_view inf = in.Rest();

  std::vector<char> text(commandLine.begin(), commandLine.end());
  text.push_back('\0');
  std::unique_ptr<char*[]> words;
  int count = 0;
  if (deploytool::SplitCommandLine(text.data(), &words, &count) != count) abort();
  for (int i = 0; i < count; ++i) {
    // Every word lies within the line.
    if (words[i] < text.data() || words[i] >= text.data() + text.size()) abort();
    deploytool::FindOption(words[i]);
  }

  // The INF folder afresh, with files of the input's names.
  static const std::string infFolder = platform::expand_environment("%WINDIR%\\inf");
  std::error_code ec;
  std::filesystem::remove_all(platform::to_native_path(infFolder), ec);
  platform::create_directories(infFolder);
  std::string_view rest = names;
  for (int files = 0; files < 8 && !rest.empty(); ++files) {
    const std::size_t end = rest.find('/');
    const std::string name(rest.substr(0, end));
    if (platform::is_single_component(name)) {
      std::ofstream(platform::to_native_path(infFolder + "\\" + name)) << 'x';
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  deploytool::InstallContext ctx;
  deploytool::findMaxInfFile(ctx, "winxp", "C:\\fuzz-maxinf.ini");
  static const std::string package = platform::to_native_path("C:\\fuzz-package.inf");
  std::ofstream(package, std::ios::binary | std::ios::trunc).write(inf.data(), static_cast<std::streamsize>(inf.size()));
  deploytool::CopyOemInf(package);
  return 0;
}
