// The logging dialog: settings, the log file list and its buttons.
#include "logging/logging_dlg.h"

#include <cmath>

#include "forms/label_mgr.h"
#include "logging/comm_log_analyzer.h"
#include "logging/folder_browser.h"
#include "logging/logging_resources.h"
#include "logging/logging_settings.h"
#include "platform/files.h"
#include "platform/notifier.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "trimpanel_shared/language_texts.h"
#include "trimpanel_shared/system_checks.h"

using platform::ui::EventKind;

namespace {

// The position in this list is the number stored as DebugLevel, so the order must stay: choosing
// "ERROR" stores 3.
constexpr const char* kLevelNames[] = {"TRACE", "DEBUG", "NORMAL", "ERROR", "FATAL"};
// Must equal the number of names above, because WriteLogSettings uses it as the bound for a
// selection it may store.
constexpr int kLevelCount = 5;
// Applies when the server's file has no DebugLevel entry: NORMAL.
constexpr int kDefaultLevel = 2;
// Stands in the list for the trace folder, which GetLogFilePath puts back. OnLogSelChange spells
// the same prefix out in its own literals, so the two must be changed together.
constexpr const char* kLogPrefix = "<log> ";
constexpr std::size_t kValueChars = 399;  // a registry text is read into 400 bytes
constexpr std::size_t kLogFolderChars = 259;
constexpr const char* kTracedirKey = "SOFTWARE\\Orvanta\\Tracedir";
// LocalServer32 of a COM class names the server's program file; AddLogFiles reduces it to the
// folder in which the server's logs are looked for.
constexpr const char* kServer58Class = "CLSID\\{4AEE3D49-3958-4D28-92B5-279CDBFE6930}\\LocalServer32";
constexpr const char* kServerClass = "CLSID\\{5C89FB69-7FEC-42BE-8CDC-E7EE28B4C6DD}\\LocalServer32";
// The name does not begin with "aedv", so the analysis itself is not offered for analysis when it
// appears in the list.
constexpr const char* kAnalysisName = "analyze.log";

constexpr PanelText kTextFolderTitle = PanelText::LoggingTitle;
constexpr PanelText kTextUnshownTitle = PanelText::LoggingUnshownTitle;
constexpr PanelText kTextFormsDump = PanelText::FormsDump;
constexpr PanelText kTextOrvInfo = PanelText::OrvInfo;

// Controls and the language text each shows.
constexpr struct {
  int id;
  PanelText text;
} kControlTexts[] = {
    {IDC_LOG_SERVER_GROUP, PanelText::ServerGroup},
    {IDC_LOG_SERVER_ON, PanelText::ServerLog},
    {IDC_LOG_SERVER_DAYS_LABEL, PanelText::ServerLogDays},
    {IDC_LOG_SERVER58_GROUP, PanelText::Server58Group},
    {IDC_LOG_SERVER58_ON, PanelText::Server58Log},
    {IDC_LOG_SERVER58_DAYS_LABEL, PanelText::Server58LogDays},
    {IDC_LOG_COPY_ALL, PanelText::CopyAll},
    {IDC_LOG_COPY_SELECTED, PanelText::CopySelected},
    {IDC_LOG_DELETE_ALL, PanelText::DeleteAll},
    {IDC_LOG_DELETE_SELECTED, PanelText::DeleteSelected},
    {IDC_LOG_JOBS_GROUP, PanelText::PrintJobsGroup},
    {IDC_LOG_JOB_DIALOG, PanelText::NoJobDialogs},
    {IDC_LOG_JOB_STATISTICS, PanelText::JobStatistics},
    {IDC_LOG_JOB_NO_SIZE_WARNING, PanelText::NoSizeWarning},
    {IDC_LOG_JOB_RESUME, PanelText::ResumeOnErrors},
    {IDC_LOG_EXTENDED, PanelText::ExtendedLogging},
    {platform::ui::IDOK_BUTTON, PanelText::OkButton},
    {platform::ui::IDCANCEL_BUTTON, PanelText::CancelButton},
};

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

int ShowLoggingDialog(platform::ui::Dialog& owner) {
  ClumoLoggingDlg dialog(owner.ui(), &owner);
  return dialog.do_modal();
}

// Connects the controls to their handlers. The settings are read when the dialog opens and written
// only in on_ok, while copying, deleting and analysing act at once and are not undone by Cancel.
ClumoLoggingDlg::ClumoLoggingDlg(platform::ui::Ui& ui, platform::ui::Dialog* owner)
    : Dialog(ui, IDD_LOGGING, owner) {
  on(EventKind::Click, IDC_LOG_COPY_ALL, [this] { OnCopyAll(); });
  on(EventKind::Click, IDC_LOG_COPY_SELECTED, [this] { OnCopySelected(); });
  on(EventKind::Click, IDC_LOG_DELETE_ALL, [this] { OnDeleteAll(); });
  on(EventKind::Click, IDC_LOG_DELETE_SELECTED, [this] { OnDeleteSelected(); });
  on(EventKind::Click, IDC_LOG_ORV_INFO, [this] { OnOrvInfo(); });
  on(EventKind::Click, IDC_LOG_LABEL_INFO, [this] { OnLabelInfo(); });
  on(EventKind::Click, IDC_LOG_REFRESH, [this] { OnRefreshLogs(); });
  on(EventKind::Click, IDC_LOG_SERVER_ON, [this] { OnServerLogSwitch(IDC_LOG_SERVER_ON); });
  on(EventKind::Click, IDC_LOG_SERVER58_ON, [this] { OnServerLogSwitch(IDC_LOG_SERVER58_ON); });
  on(EventKind::DoubleClick, IDC_LOG_FILES, [this] { OnOpenLog(); });
  on(EventKind::SelChange, IDC_LOG_FILES, [this] { OnLogSelChange(); });
  on(EventKind::Click, IDC_LOG_ANALYZE, [this] { OnAnalyzeLog(); });
  on(EventKind::Click, platform::ui::IDOK_BUTTON, [this] { on_ok(); });
  on(EventKind::Click, platform::ui::IDCANCEL_BUTTON, [this] { on_cancel(); });
}

bool ClumoLoggingDlg::on_init_dialog() {
  for (const auto& c : kControlTexts) set_text(c.id, LanguageText(c.text));
  m_folderTitle = LanguageText(kTextFolderTitle);
  LanguageText(kTextUnshownTitle);
  set_caption(m_folderTitle);

  // Both day fields take whole numbers from 0 to 365 in steps of 1.
  for (CNumEdit* days : {&m_serverDays, &m_server58Days}) {
    days->SetDecimals(0);
    days->SetStep(1.0);
    days->SetRange(0.0, 365.0);
  }
  m_serverDays.Attach(*this, IDC_LOG_SERVER_DAYS);
  m_server58Days.Attach(*this, IDC_LOG_SERVER58_DAYS);
  // The level lists must be filled before ReadLogSettings runs: it checks the stored level against
  // the number of entries, and with an empty list every level would fall back to 0.
  for (int list : {IDC_LOG_SERVER_LEVEL, IDC_LOG_SERVER58_LEVEL}) {
    reset_content(list);
    for (const char* name : kLevelNames) add_string(list, name);
  }

  ReadLogSettings();
  // Both calls read the switch members, so they have to follow ReadLogSettings.
  EnableLevel(false);
  EnableLevel(true);
  ListServerLogs();

  const bool elevates = IsVistaOrServer();
  // The check box means "no dialogs" and is thus the reverse of the stored ShowDialogBox. Where
  // IsVistaOrServer holds, it is shown checked and cannot be changed.
  m_bJobDialog = elevates || ReadGeneralSetting("ShowDialogBox", 0) == 0;
  enable(IDC_LOG_JOB_DIALOG, !elevates);
  m_bJobStatistics = ReadGeneralSetting("WriteStatistics", 0) != 0;
  // Reversed as well: the box is checked when the stored setting asks for no warning.
  m_bJobNoSizeWarning = ReadGeneralSetting("ShowLabelTooShortWarning", 0) == 0;
  m_bJobResume = ReadGeneralSetting("ResumeOnErrors", 1) != 0;

  set_text(IDC_LOG_LABEL_INFO, LanguageText(kTextFormsDump));
  set_text(IDC_LOG_ORV_INFO, LanguageText(kTextOrvInfo));
  show(IDC_LOG_ORV_INFO, false);
  enable(IDC_LOG_ORV_INFO, false);
  // A picture the control already has is kept; the system bitmap is set only where there is none.
  if (control(IDC_LOG_REFRESH) && control(IDC_LOG_REFRESH)->image == 0) set_image(IDC_LOG_REFRESH, OBM_CHECK);
  if (control(IDC_LOG_ANALYZE) && control(IDC_LOG_ANALYZE)->image == 0) set_image(IDC_LOG_ANALYZE, OBM_SIZE);
  HideAnalyze();

  // Comes after all the members have been read, since it copies them to the check boxes as they
  // are now.
  MembersToControls();
  return true;
}

void ClumoLoggingDlg::on_ok() {
  // Must come first, because everything written below is taken from the members and not from the
  // check boxes.
  ControlsToMembers();
  WriteLogSettings();
  // Where IsVistaOrServer holds, this stores 0 whatever the check box says; elsewhere an unchecked
  // box stores 1.
  WriteGeneralSetting("ShowDialogBox", !m_bJobDialog && !IsVistaOrServer() ? 1u : 0u);
  WriteGeneralSetting("WriteStatistics", m_bJobStatistics ? 1u : 0u);
  // One check box drives two opposite settings: checked, it stores 0 for the warning and 1 for
  // IgnoreSmallPrintHead.
  WriteGeneralSetting("ShowLabelTooShortWarning", m_bJobNoSizeWarning ? 0u : 1u);
  WriteGeneralSetting("IgnoreSmallPrintHead", m_bJobNoSizeWarning ? 1u : 0u);
  WriteGeneralSetting("ResumeOnErrors", m_bJobResume ? 1u : 0u);
  end_dialog(platform::ui::IDOK_BUTTON);
}

// Covers the check boxes only. The days and levels have no members of their own here;
// WriteLogSettings takes them straight from their controls.
void ClumoLoggingDlg::ControlsToMembers() {
  m_bExtendedLogging = check(IDC_LOG_EXTENDED);
  m_bServerLog = check(IDC_LOG_SERVER_ON);
  m_bServer58Log = check(IDC_LOG_SERVER58_ON);
  m_bJobDialog = check(IDC_LOG_JOB_DIALOG);
  m_bJobStatistics = check(IDC_LOG_JOB_STATISTICS);
  m_bJobNoSizeWarning = check(IDC_LOG_JOB_NO_SIZE_WARNING);
  m_bJobResume = check(IDC_LOG_JOB_RESUME);
}

void ClumoLoggingDlg::MembersToControls() {
  set_check(IDC_LOG_EXTENDED, m_bExtendedLogging ? 1 : 0);
  set_check(IDC_LOG_SERVER_ON, m_bServerLog ? 1 : 0);
  set_check(IDC_LOG_SERVER58_ON, m_bServer58Log ? 1 : 0);
  set_check(IDC_LOG_JOB_DIALOG, m_bJobDialog ? 1 : 0);
  set_check(IDC_LOG_JOB_STATISTICS, m_bJobStatistics ? 1 : 0);
  set_check(IDC_LOG_JOB_NO_SIZE_WARNING, m_bJobNoSizeWarning ? 1 : 0);
  set_check(IDC_LOG_JOB_RESUME, m_bJobResume ? 1 : 0);
}

void ClumoLoggingDlg::ReadLogSettings() {
  const std::string monitor = m_configPath.GetConfigFilePath(kMonitorIniName);
  int level = static_cast<int>(platform::GetPrivateProfileIntA("General", "DllLogLevel", 0, monitor.c_str()));
  // Either level is enough to count as extended logging: the port's level is asked only when the
  // first one is below 3.
  if (level < 3)
    level = static_cast<int>(platform::GetPrivateProfileIntA("General", "PortLogLevel", 0, monitor.c_str()));
  m_bExtendedLogging = level >= 3;

  // The references let one loop body serve both servers and write straight into the dialog's
  // members.
  struct Server {
    const char* file;
    CNumEdit& days;
    int& logOn;
    int level;
  };
  for (const Server& s : {Server{kServerDevName, m_serverDays, m_bServerLog, IDC_LOG_SERVER_LEVEL},
                          Server{kServer58DevName, m_server58Days, m_bServer58Log, IDC_LOG_SERVER58_LEVEL}}) {
    const std::string file = m_configPath.GetConfigFilePath(s.file);
    const int days = static_cast<int>(platform::GetPrivateProfileIntA("DRIVER", "DeleteLogAfterDay", 0, file.c_str()));
    s.days.SetValue(days);
    s.logOn = static_cast<int>(platform::GetPrivateProfileIntA("DEBUG", "LogError", 0, file.c_str())) > 0;
    const int index = static_cast<int>(platform::GetPrivateProfileIntA("DEBUG", "DebugLevel", kDefaultLevel, file.c_str()));
    // A stored level outside the list selects the first entry: 7 shows TRACE, whereas a missing
    // entry shows NORMAL.
    set_cur_sel(s.level, index >= 0 && index < count(s.level) ? index : 0);
  }
}

void ClumoLoggingDlg::WriteLogSettings() {
  const std::string monitor = m_configPath.GetConfigFilePath(kMonitorIniName);
  // Both keys get the same value, on either side of the threshold of 3 used when reading. Lowering
  // only one would leave extended logging switched on at the next opening.
  const char* level = m_bExtendedLogging ? "4" : "2";
  platform::WritePrivateProfileStringA("General", "DllLogLevel", level, monitor.c_str());
  platform::WritePrivateProfileStringA("General", "PortLogLevel", level, monitor.c_str());

  struct Server {
    const char* file;
    const CNumEdit& days;
    int logOn;
    int level;
  };
  for (const Server& s : {Server{kServerDevName, m_serverDays, m_bServerLog, IDC_LOG_SERVER_LEVEL},
                          Server{kServer58DevName, m_server58Days, m_bServer58Log, IDC_LOG_SERVER58_LEVEL}}) {
    const std::string file = m_configPath.GetConfigFilePath(s.file);
    // The field holds a floating-point number, so it is rounded to the nearest whole day and not
    // cut off.
    const int days = static_cast<int>(std::lround(s.days.GetValue()));
    platform::WritePrivateProfileStringA("DRIVER", "DeleteLogAfterDay", platform::format("%d", days).c_str(),
                                         file.c_str());
    platform::WritePrivateProfileStringA("DEBUG", "LogError", s.logOn ? "1" : "0", file.c_str());
    const int index = cur_sel(s.level);
    // With no level selected the index is negative and the stored level stays untouched.
    if (index >= 0 && index < kLevelCount)
      platform::WritePrivateProfileStringA("DEBUG", "DebugLevel", platform::format("%d", index).c_str(),
                                           file.c_str());
  }
}

// Works from the members, not the check boxes, so the caller has to bring them up to date first.
void ClumoLoggingDlg::EnableLevel(bool server58) {
  const bool on = server58 ? m_bServer58Log : m_bServerLog;
  enable(server58 ? IDC_LOG_SERVER58_LEVEL : IDC_LOG_SERVER_LEVEL, on);
  enable(server58 ? IDC_LOG_SERVER58_LEVEL_LABEL : IDC_LOG_SERVER_LEVEL_LABEL, on);
}

void ClumoLoggingDlg::OnServerLogSwitch(int id) {
  // Fetches the new state of the clicked box; without this EnableLevel would act on the state
  // before the click.
  ControlsToMembers();
  EnableLevel(id == IDC_LOG_SERVER58_ON);
}

// Rebuilds the list from both servers' program folders and the trace folder. The selection is lost
// with the old entries, so handlers that call this also clear m_selectedLog and hide the analyse
// button.
void ClumoLoggingDlg::ListServerLogs() {
  reset_content(IDC_LOG_FILES);
  AddLogFiles(HKEY_CLASSES_ROOT, kServer58Class, "%sCorvelDrvErr58.log", "", true);
  AddLogFiles(HKEY_CLASSES_ROOT, kServer58Class, "%saedv58(*.log", "", true);
  AddLogFiles(HKEY_CLASSES_ROOT, kServerClass, "%sCorvelDrvErr.log", "", true);
  AddLogFiles(HKEY_CLASSES_ROOT, kServerClass, "%saedv(*.log", "", true);
  AddLogFiles(HKEY_LOCAL_MACHINE, kTracedirKey, "%s\\*.bak", "LumoPrinterDriver", false);
  AddLogFiles(HKEY_LOCAL_MACHINE, kTracedirKey, "%s\\*.log", "LumoPrinterDriver", false);
}

// Turns a registry value into a folder, searches it with `pattern` and adds the files found. A
// missing value or one without a backslash adds nothing.
void ClumoLoggingDlg::AddLogFiles(HKEY root, const char* subkey, const char* pattern, const char* value_name,
                                  bool program_folder) {
  std::optional<std::string> value = platform::reg_get_string(root, subkey, value_name);
  if (!value) return;
  std::string text = value->substr(0, kValueChars);
  const std::size_t slash = text.rfind('\\');
  if (slash == std::string::npos) return;
  // A program path is cut behind its last backslash, so "C:\Prog\srv.exe" leaves C:\Prog\; the
  // trace folder's value is already a folder and only gets a backslash appended. Quotes around the
  // value are dropped afterwards.
  if (program_folder)
    text.erase(slash + 1);
  else
    text += '\\';
  while (!text.empty() && text.front() == '"') text.erase(0, 1);
  while (!text.empty() && text.back() == '"') text.pop_back();
  const std::string search = platform::format(pattern, text.c_str()).substr(0, kValueChars);

  std::string prefix = text;
  // This is where m_logFolder gets its value, which GetLogFilePath and OnAnalyzeLog depend on. The
  // entries then show the short prefix in place of the folder.
  if (root == HKEY_LOCAL_MACHINE && std::string(subkey) == kTracedirKey) {
    m_logFolder = text.substr(0, kLogFolderChars);
    prefix = kLogPrefix;
  }
  for (const platform::FindData& found : platform::find_files(search)) {
    if (found.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string entry = prefix + found.name;
    bool present = false;
    // Both server classes may point to one folder, so an entry is added only when its exact text
    // is not in the list yet.
    for (int i = 0, n = count(IDC_LOG_FILES); i < n && !present; ++i) present = item_text(IDC_LOG_FILES, i) == entry;
    if (!present) add_string(IDC_LOG_FILES, entry);
  }
}

bool ClumoLoggingDlg::GetLogFilePath(int index, std::string& path) const {
  if (index < 0 || index >= count(IDC_LOG_FILES)) return false;
  const std::string entry = item_text(IDC_LOG_FILES, index);
  // With the trace folder C:\Trace\, the entry "<log> aedv(1).log" becomes C:\Trace\aedv(1).log.
  // Entries without the prefix are full paths already. For an index outside the list, `path` is
  // left as it was.
  path = startsWith(entry, kLogPrefix) ? m_logFolder + entry.substr(std::string(kLogPrefix).size()) : entry;
  return true;
}

// `folder` must end with a backslash, as the file name is appended directly. A path without a
// backslash is passed over and answers true, so it does not count as a failure.
bool ClumoLoggingDlg::CopyLogFile(const std::string& path, const std::string& folder) {
  const std::size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return true;
  return platform::copy_file(path, folder + path.substr(slash + 1), false);
}

void ClumoLoggingDlg::HideAnalyze() {
  show(IDC_LOG_ANALYZE, false);
  enable(IDC_LOG_ANALYZE, false);
}

void ClumoLoggingDlg::OnLogSelChange() {
  const std::vector<int> selected = selected_items(IDC_LOG_FILES);
  // Analysis works on one file, so no selection and a multiple selection both withdraw the button.
  if (selected.size() != 1) {
    m_selectedLog.clear();
    HideAnalyze();
    return;
  }
  // Lowered for the name tests only; the path is built from the entry as it stands in the list.
  const std::string entry = platform::ascii_lower(item_text(IDC_LOG_FILES, selected[0]));
  GetLogFilePath(selected[0], m_selectedLog);
  // The prefix limits analysis to files of the trace folder. "<log> aedv58" passes this wider test
  // too, and the inner one then chooses the compact code table.
  if (startsWith(entry, "<log> aedv")) {
    m_bCompactTrace = startsWith(entry, "<log> aedv58");
    show(IDC_LOG_ANALYZE, true);
    enable(IDC_LOG_ANALYZE, true);
  } else {
    HideAnalyze();
  }
}

void ClumoLoggingDlg::OnOpenLog() {
  for (int index : selected_items(IDC_LOG_FILES)) {
    std::string path;
    if (GetLogFilePath(index, path)) OpenDocument(path);
  }
}

std::vector<int> ClumoLoggingDlg::AllEntries() const {
  std::vector<int> all;
  for (int i = 0, n = count(IDC_LOG_FILES); i < n; ++i) all.push_back(i);
  return all;
}

void ClumoLoggingDlg::CopyEntries(bool selected_only) {
  const std::vector<int> entries = selected_only ? selected_items(IDC_LOG_FILES) : AllEntries();
  if (entries.empty()) return;
  FolderBrowser browser(m_copyFolder, m_folderTitle, this, false);
  if (!browser.Browse()) return;
  m_copyFolder = browser.GetPath();
  if (m_copyFolder.empty() || m_copyFolder.back() != '\\') m_copyFolder += '\\';
  int failures = 0;
  for (int index : entries) {
    std::string path;
    // A failed copy is counted and the loop goes on; the user gets one message with the total.
    if (!GetLogFilePath(index, path) || !CopyLogFile(path, m_copyFolder)) ++failures;
  }
  if (failures > 0) message_box(platform::format("Could not copy %d files!", failures), caption(), platform::MB_OK);
}

void ClumoLoggingDlg::DeleteEntries(bool selected_only) {
  const std::vector<int> entries = selected_only ? selected_items(IDC_LOG_FILES) : AllEntries();
  // The indices stay valid during the loop because the list is not touched until ListServerLogs
  // rebuilds it. A file that could not be deleted simply shows up again there.
  for (int index : entries) {
    std::string path;
    if (GetLogFilePath(index, path)) platform::delete_file(path);
  }
  // The list is made anew without a selection: nothing is left to analyse.
  HideAnalyze();
  m_selectedLog.clear();
  ListServerLogs();
}

void ClumoLoggingDlg::OnRefreshLogs() {
  HideAnalyze();
  m_selectedLog.clear();
  ListServerLogs();
}

void ClumoLoggingDlg::OnLabelInfo() {
  // The list is left as it is, but analysing is withdrawn until the selection changes again.
  HideAnalyze();
  m_selectedLog.clear();
  WriteFormsLog(nullptr);
}

void ClumoLoggingDlg::OnOrvInfo() { m_configPath.GetConfigFilePath(""); }

void ClumoLoggingDlg::OnAnalyzeLog() {
  if (m_selectedLog.empty()) return;
  // The analysis goes into the trace folder, and each run replaces the previous one.
  const std::string output = m_logFolder + kAnalysisName;
  // The code table was fixed when the entry was selected. A finished analysis is opened, an output
  // that cannot be written gives a beep, and an unreadable trace ends without a sign.
  switch (AnalyzeCommLog(m_selectedLog, output, m_bCompactTrace)) {
    case 0: OpenDocument(output); break;
    case 2: platform::beep(1000, 200); break;
    default: break;
  }
}
