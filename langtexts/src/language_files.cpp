// Where the language files lie in an installation, and their installation.
#include "langtexts/language_files.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/registry.h"

namespace langtexts {

// Takes a bare primary language identifier, so a full LANGID such as 0x0407 matches no case and
// gets the English file, as does a language without its own.
const char* language_file_name(unsigned primaryLanguage) {
  switch (primaryLanguage) {
    case 7: return "language_DEU_276.txt";
    case 10: return "language_ESP_724.txt";
    case 12: return "language_FRA_250.txt";
    case 16: return "language_ITA_380.txt";
    default: return "language_GBR_826.txt";
  }
}

// A missing or empty InstallDir selects the Program Files default; "D:\Lumo" gives
// "D:\Lumo\languages".
std::string language_folder() {
  if (auto dir = platform::reg_get_string(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvanta\\LumoPrinterDriver", "InstallDir");
      dir && !dir->empty())
    return *dir + "\\languages";
  return platform::expand_environment("%ProgramFiles%\\Orvanta\\Lumo\\languages");
}

bool install_language_files(const std::string& sourceFolder) {
  const std::string folder = language_folder();
  // An existing folder is accepted, so a repeated installation can replace the files.
  if (const DWORD rc = platform::create_directories(folder); rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS)
    return false;
  for (const char* name : kLanguageFileNames) {
    std::string content;
    // The first failure ends the loop, and files already written stay in place.
    if (!platform::read_whole_file(sourceFolder + "/" + name, &content) ||
        !platform::write_file_atomic(folder + "\\" + name, content))
      return false;
  }
  return true;
}

}  // namespace langtexts
