// The numbered user-interface texts of one component, read from the language file
// chosen by the user's interface language:
//   <InstallDir>\languages\language_<code>.txt   (InstallDir of HKLM
//   SOFTWARE\Orvanta\LumoPrinterDriver; without one "%ProgramFiles%\Orvanta\Lumo\languages")
//   German DEU_276, Spanish ESP_724, French FRA_250, Italian ITA_380, else GBR_826.
// A line "<component>;<number>=<text>" gives text 1..511 of that component (the
// port monitor's lines carry 1, the applet's and the port tool's 2). The first two
// fields each end at ";", "=", CR or LF and are read as leading decimal numbers;
// the text runs to the end of the line and may hold ";" and "=". Lines are read in
// pieces of at most 255 characters; a later line of the same number wins.
//
// The table is loaded at the first request; a file that cannot be read is tried
// again at the next one. Thread contract: any thread (one lock per table).
#pragma once
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace langtexts {

inline constexpr const char* kTextNotFound = "Text not found!";
inline constexpr unsigned kTextCount = 512;

class LanguageTable {
 public:
  explicit LanguageTable(int component) : component_(component) {}
  LanguageTable(const LanguageTable&) = delete;
  LanguageTable& operator=(const LanguageTable&) = delete;

  // The language file's path, computed at the first call and then kept.
  std::string path();
  // Text `number`, or kTextNotFound for a missing text, number or file.
  std::string text(unsigned number);
  // Frees the texts; the next request reads the file again.
  void release();
  // Frees the texts and forgets the path (a new interface language; tests).
  void reset();

 private:
  bool load();  // with the lock held
  void takePiece(const std::string& piece);

  const int component_;
  std::mutex mutex_;
  std::optional<std::string> path_;
  bool loaded_ = false;
  std::array<std::optional<std::string>, kTextCount> texts_;
};

// Copies `text` into `buffer`, cut to `size` with its terminator (nothing for size 0).
void copy_text(const std::string& text, char* buffer, std::size_t size);

}  // namespace langtexts
