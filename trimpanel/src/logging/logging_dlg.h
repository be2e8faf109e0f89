// The logging dialog: the log switches of the port monitor and the two
// communication servers, the port monitor's behaviour on print-job errors, and
// the list of their log files, which can be opened, copied, deleted, or (a
// communication trace) decoded by the communication-log analyser.
//
// Thread contract: user-interface thread; the dialog runs modally.
#pragma once
#include <string>

#include "platform/registry.h"
#include "platform/ui/dialog.h"
#include "trimpanel_shared/config_folders.h"
#include "trimpanel_shared/num_edit.h"

// Opens the logging dialog modally over `owner` (the property sheet's Logging
// button). Its template must be in the owner's TemplateSet (AddLoggingTemplates).
// Answers the dialog's result (IDOK or IDCANCEL; -1 when it cannot be made).
int ShowLoggingDialog(platform::ui::Dialog& owner);

class ClumoLoggingDlg : public platform::ui::Dialog {
 public:
  explicit ClumoLoggingDlg(platform::ui::Ui& ui, platform::ui::Dialog* owner = nullptr);

  bool on_init_dialog() override;
  void on_ok() override;

  // The full path of the log file of list entry `index`; false for an index
  // outside the list.
  bool GetLogFilePath(int index, std::string& path) const;
  // Copies `path` into `folder` (which ends with "\") under its own file name,
  // replacing a file there; true for a path without "\" (nothing to copy).
  static bool CopyLogFile(const std::string& path, const std::string& folder);

  // Members the controls exchange with.
  int m_bExtendedLogging = 0;
  int m_bServerLog = 0;
  int m_bServer58Log = 0;
  int m_bJobDialog = 1;
  int m_bJobStatistics = 0;
  int m_bJobNoSizeWarning = 0;
  int m_bJobResume = 0;
  CNumEdit m_serverDays;
  CNumEdit m_server58Days;
  std::string m_copyFolder = "C:\\";
  std::string m_folderTitle;
  std::string m_selectedLog;
  bool m_bCompactTrace = false;
  std::string m_logFolder;  // with its trailing "\"

 private:
  void ReadLogSettings();
  void WriteLogSettings();
  void ListServerLogs();
  void AddLogFiles(HKEY root, const char* subkey, const char* pattern, const char* value_name,
                   bool program_folder);
  void ControlsToMembers();
  void MembersToControls();
  void EnableLevel(bool server58);
  void HideAnalyze();
  void CopyEntries(bool selected_only);
  void DeleteEntries(bool selected_only);
  std::vector<int> AllEntries() const;

  void OnServerLogSwitch(int id);
  void OnLogSelChange();
  void OnOpenLog();
  void OnCopyAll() { CopyEntries(false); }
  void OnCopySelected() { CopyEntries(true); }
  void OnDeleteAll() { DeleteEntries(false); }
  void OnDeleteSelected() { DeleteEntries(true); }
  void OnRefreshLogs();
  void OnLabelInfo();
  void OnOrvInfo();
  void OnAnalyzeLog();

  CLumoConfigPath m_configPath;
};
