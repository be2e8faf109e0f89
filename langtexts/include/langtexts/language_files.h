// The language files that ship with the product and their place in an installation:
// <InstallDir>\languages (InstallDir of HKLM SOFTWARE\Orvanta\LumoPrinterDriver),
// or "%ProgramFiles%\Orvanta\Lumo\languages" without one. The port monitor, the
// applet and the port tool read them from there; the installer, the main job and
// the tests put them there.
#pragma once
#include <array>
#include <string>

namespace langtexts {

// The five files, German (the product's first language) first.
inline constexpr std::array<const char*, 5> kLanguageFileNames{
    "language_DEU_276.txt", "language_GBR_826.txt", "language_FRA_250.txt", "language_ESP_724.txt",
    "language_ITA_380.txt"};

// The file of a primary interface language (German 7, Spanish 10, French 12,
// Italian 16); every other language, and none (0), reads the English file.
const char* language_file_name(unsigned primaryLanguage);

// The installation's language folder, as a Windows path.
std::string language_folder();

// Copies the five files from `sourceFolder` (a native folder, such as the source
// tree's langtexts/files or a build's share/languages) into the language folder,
// which it creates, replacing files already there. False when a file could not be
// read or written; the files copied before it stay.
bool install_language_files(const std::string& sourceFolder);

}  // namespace langtexts
