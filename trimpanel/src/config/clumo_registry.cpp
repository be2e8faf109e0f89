// The definition file's lines: reading, changing, defaults and writing back.
#include "config/clumo_registry.h"

#include <cstring>

#include "config/default_keys.h"
#include "config/printer_cfg_path.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Keeps a definition file as a list of text lines between Open and Close. Open locks and parses
// the file and adds defaults where no key line exists; the value methods then edit only the list
// and mark it changed. Close writes the list back while the lock is still held. Keys match only in
// full up to the "=", so CONFIG_LOGO does not find "CONFIG_LOGO_NR=99".
bool isLineOf(const std::string& line, const std::string& key) {
  return line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=';
}

}  // namespace

int ClumoRegistry::Open(const char* printer, const char* identity, DWORD model_type) {
  // Reopening first closes the previous file, which writes its pending changes.
  if (state_ != kClosed) Close();
  lines_.clear();
  changed_ = false;
  state_ = kClosed;

  char path[kCfgPathSize];
  if (!GetPrinterCfgFile(printer, identity, path, sizeof path, true)) return kClosed;
  path_ = path;
  const CfgFileShare::Mode mode = file_.open(path_);
  if (mode == CfgFileShare::Mode::kNone) return kClosed;
  std::string content;
  if (!file_.read_all(&content)) {
    file_.close();
    return kClosed;
  }
  state_ = mode == CfgFileShare::Mode::kReadWrite ? kReadWrite : kReadOnly;

  lines_.push_back(platform::format("; Printer Name: %s", printer));
  lines_.push_back(platform::format("; Printer ID:   %s", identity ? identity : ""));
  // The content is text: it ends at a NUL byte.
  content.resize(std::strlen(content.c_str()));
  bool keyLines = false;
  std::size_t pos = 0;
  while (pos < content.size()) {
    const std::size_t end = std::min(content.find_first_of("\r\n", pos), content.size());
    // Empty pieces are skipped, which absorbs CR LF: in "A=1\r\nB=2" the first line ends at 3, the
    // LF at 4 yields nothing, and "B=2" starts at 5. A line without "=" is kept and counts as a
    // key line.
    if (end > pos && content[pos] != ';' && content[pos] != '=') {
      lines_.push_back(content.substr(pos, end - pos));
      keyLines = true;
    }
    pos = end + 1;
  }
  // The defaults mark the list as changed, so Close writes them even if the caller sets nothing.
  if (state_ == kReadWrite && !keyLines) WriteDefaults(true, model_type);
  return state_;
}

int ClumoRegistry::findLast(const std::string& key) const {
  for (int i = static_cast<int>(lines_.size()) - 1; i >= 0; --i) {
    if (isLineOf(lines_[static_cast<std::size_t>(i)], key)) return i;
  }
  return -1;
}

bool ClumoRegistry::GetValue(const char* key, std::string& value) const {
  if (!key || !*key) return false;
  const int at = findLast(key);
  if (at < 0) return false;
  value = lines_[static_cast<std::size_t>(at)].substr(std::strlen(key) + 1);
  return true;
}

bool ClumoRegistry::SetValue(const char* key, const char* value) {
  if (!key || !*key) return false;
  // A null value is stored as an empty one. The edit succeeds in memory in any state, but Close
  // writes it only from kReadWrite.
  std::string line = std::string(key) + "=" + (value ? value : "");
  const int at = findLast(key);
  if (at < 0) {
    lines_.push_back(std::move(line));
  } else {
    lines_[static_cast<std::size_t>(at)] = std::move(line);
  }
  changed_ = true;
  return true;
}

bool ClumoRegistry::DeleteValue(const char* key) {
  if (!key || !*key) return false;
  const std::string k = key;
  const auto before = lines_.size();
  std::erase_if(lines_, [&](const std::string& line) { return isLineOf(line, k); });
  if (lines_.size() == before) return false;
  changed_ = true;
  return true;
}

bool ClumoRegistry::WriteDefaults(bool force, DWORD model_type) {
  bool ok = true;
  for (const DefaultKey& d : DefaultKeysOfModel(model_type)) {
    std::string existing;
    // SetValue stands before `&& ok`, so a failed key does not stop the later ones from being set.
    if (force || !GetValue(d.key, existing)) ok = SetValue(d.key, d.value) && ok;
  }
  return ok;
}

bool ClumoRegistry::Close() {
  if (state_ == kClosed) return true;
  bool ok = true;
  if (changed_ && state_ == kReadWrite) {
    std::string content;
    for (const std::string& line : lines_) content += line + "\r\n";
    ok = platform::write_file_atomic(path_, content);
  }
  // Saved before the file is closed, since closing could replace the reason for a failed write.
  const DWORD error = platform::last_error();
  file_.close();
  state_ = kClosed;
  if (!ok) platform::set_last_error(error);
  return ok;
}
