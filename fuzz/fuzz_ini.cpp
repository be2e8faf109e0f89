// An ini file of any bytes: its sections, keys and values as the profile functions
// read them, the edits they make, and the same file read and written through the
// profile functions themselves.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "ini_document.h"
#include "platform/files.h"
#include "platform/profile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  // A name to look up and edit, then the file.
  const std::string name(in.Until('\n'));
  const std::string_view bytes = in.Rest();

  platform::IniDocument doc(bytes);
  for (const std::string& section : doc.section_names()) {
    if (auto keys = doc.key_names(section)) {
      for (const std::string& key : *keys) doc.value(section, key);
    }
  }
  doc.value(name, name);
  doc.set(name, name, name);
  doc.value(name, name);
  doc.erase_key(name, name);
  doc.erase_section(name);
  platform::IniDocument again(doc.bytes());
  again.section_names();

  // Through the file functions, as the servers call them.
  const std::string file = "C:\\fuzz\\fuzz.ini";
  static const DWORD made = platform::create_directories("C:\\fuzz");
  (void)made;
  if (!platform::write_file_atomic(platform::to_native_path(file), std::string(bytes))) return 0;
  char buffer[256];
  platform::GetPrivateProfileStringA(name.c_str(), name.c_str(), "d", buffer, sizeof buffer, file.c_str());
  platform::GetPrivateProfileStringA(name.c_str(), nullptr, "", buffer, sizeof buffer, file.c_str());
  platform::GetPrivateProfileSectionNamesA(buffer, sizeof buffer, file.c_str());
  platform::GetPrivateProfileIntA(name.c_str(), name.c_str(), 7, file.c_str());
  platform::WritePrivateProfileStringA(name.c_str(), name.c_str(), "v", file.c_str());
  platform::WritePrivateProfileStringA(name.c_str(), nullptr, nullptr, file.c_str());
  return 0;
}
