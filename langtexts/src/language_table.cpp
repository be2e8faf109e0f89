// The language text table of one component.
#include "langtexts/language_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "langtexts/language_files.h"
#include "platform/files.h"
#include "platform/sysinfo.h"

namespace langtexts {

namespace {

constexpr std::size_t kPiece = 255;  // characters of one line read at a time

// The language file's path for the user's interface language. The system's
// interface language is not known apart from the user's, so a user without one
// gets the default file.
std::string computePath() {
  return language_folder() + "\\" + language_file_name(platform::user_primary_ui_language());
}

// The leading decimal number of a field (0 when there is none).
long fieldNumber(std::string_view field) { return std::strtol(std::string(field).c_str(), nullptr, 10); }

}  // namespace

void LanguageTable::takePiece(const std::string& line) {
  constexpr const char* kSeparators = ";=\r\n";
  const std::string_view piece(line);
  const std::size_t first = piece.find_first_of(kSeparators);
  if (first == std::string_view::npos || fieldNumber(piece.substr(0, first)) != component_) return;
  const std::size_t second = piece.find_first_of(kSeparators, first + 1);
  if (second == std::string_view::npos) return;
  const long number = fieldNumber(piece.substr(first + 1, second - first - 1));
  std::string_view text = piece.substr(second + 1);
  text = text.substr(0, text.find_first_of("\r\n"));
  if (number < 1 || number >= static_cast<long>(kTextCount) || text.empty()) return;
  texts_[static_cast<std::size_t>(number)] = std::string(text);
}

bool LanguageTable::load() {
  if (!path_) path_ = computePath();
  std::string content;
  if (!platform::read_whole_file(*path_, &content)) return false;
  for (auto& text : texts_) text.reset();
  // Pieces as a line reader with a 256-byte buffer returns them: up to and with the
  // line feed, or 255 characters of a longer line.
  std::size_t pos = 0;
  while (pos < content.size()) {
    const std::size_t lf = content.find('\n', pos);
    std::size_t end = lf == std::string::npos ? content.size() : lf + 1;
    end = std::min(end, pos + kPiece);
    takePiece(content.substr(pos, end - pos));
    pos = end;
  }
  loaded_ = true;
  return true;
}

std::string LanguageTable::path() {
  std::lock_guard lock(mutex_);
  if (!path_) path_ = computePath();
  return *path_;
}

std::string LanguageTable::text(unsigned number) {
  std::lock_guard lock(mutex_);
  if (!loaded_ && !load()) return kTextNotFound;
  if (number >= kTextCount || !texts_[number]) return kTextNotFound;
  return *texts_[number];
}

void LanguageTable::release() {
  std::lock_guard lock(mutex_);
  for (auto& text : texts_) text.reset();
  loaded_ = false;
}

void LanguageTable::reset() {
  std::lock_guard lock(mutex_);
  for (auto& text : texts_) text.reset();
  loaded_ = false;
  path_.reset();
}

void copy_text(const std::string& text, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace langtexts
