// A printer definition file in memory: key=value lines read from the printer's file,
// changed by the property pages and written back when closed.
//
// File form: single-byte text, no byte-order mark, lines ending CR LF. Two header
// lines, "; Printer Name: <name>" and "; Printer ID:   <identity>", written afresh
// from the caller's values whenever the file is written. Then one key=value line
// per setting (key: everything before the first "=", compared with case; neither
// side trimmed). Comment lines (";") and lines starting with "=" are dropped when
// the file is read. Where a key stands on several lines, the last one counts for
// reading and changing; deleting removes all.
//
// Calling order: Open, any number of GetValue, SetValue, DeleteValue, then Close,
// all within one operation of a page. While open for writing, the file is refused
// to every other opener of this kind (see cfg_file_share.h).
#pragma once
#include <string>
#include <vector>

#include "config/cfg_file_share.h"
#include "platform/wintypes.h"

class ClumoRegistry {
 public:
  enum State { kClosed = 0, kReadOnly = 1, kReadWrite = 2 };

  ClumoRegistry() = default;
  virtual ~ClumoRegistry() = default;
  ClumoRegistry(const ClumoRegistry&) = delete;
  ClumoRegistry& operator=(const ClumoRegistry&) = delete;

  // Reads the printer's file (created when missing and writable). A file opened for
  // writing without a key line (new, empty, or comments only) gets the model's
  // default keys. Answers the state: 0 not opened, 1 read only, 2 read and write.
  int Open(const char* printer, const char* identity, DWORD model_type);

  bool GetValue(const char* key, std::string& value) const;
  bool SetValue(const char* key, const char* value);
  bool DeleteValue(const char* key);
  // Sets each of the model's default keys that is missing, or every one with `force`.
  bool WriteDefaults(bool force, DWORD model_type);

  // Writes the file back when it was changed and is open for writing, then closes
  // it. The new content replaces the file at once (written beside it and renamed
  // into place), so a failed write leaves the file as it was: false then, with the
  // last error set. True when nothing needed writing.
  bool Close();

  int State() const { return state_; }
  bool Changed() const { return changed_; }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  // Index of the last line "key=...", or -1.
  int findLast(const std::string& key) const;

  std::vector<std::string> lines_;
  bool changed_ = false;
  CfgFileShare file_;
  std::string path_;
  int state_ = kClosed;
};

// Opens and closes the printer's file at once, so a new or empty file gets its
// defaults; answers the state Open reached.
int CheckPrinterCfgFile(const char* printer, const char* identity, DWORD model_type);

// Deletes a local printer from the spooler and its definition file. True with last
// error 0 when both went; otherwise false with the reason as last error
// (ERROR_ACCESS_DENIED when the printer cannot be administered; the file is kept
// when the printer could not be deleted).
bool DeletePrinterAndConfig(const char* printer, const char* identity);

// Deletes every definition file that belongs to no local printer. Nothing is
// deleted when the printers cannot be listed.
void DeleteStaleConfigFiles();
