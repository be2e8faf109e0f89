// Label forms: the spooler forms of a printer that qualify as label sizes, managed
// in memory by the forms page and the general pages and written back in one step.
//
// Sizes are thousandths of a millimetre. A form is a label form when it is a user
// (0) or printer (2) form, its imageable area is the whole form, and it is 30 to
// 168 mm wide and 20 to 500 mm high (bounds included). Names compare exactly.
//
// Thread contract: user-interface thread.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/winspool_types.h"

class CLumoSecurityMgr;

inline constexpr DWORD kLabelMinWidth = 30000;
inline constexpr DWORD kLabelMaxWidth = 168000;
inline constexpr DWORD kLabelMinHeight = 20000;
inline constexpr DWORD kLabelMaxHeight = 500000;

inline constexpr const char* kNewLabelFormName = "ORVANTA %dmm x %dmm";
inline constexpr const char* kMaxForm80And160 = "Orvanta Lumo-80/160 Maximum";
inline constexpr const char* kMaxForm58 = "Orvanta Lumo-58 Maximum";
inline constexpr const char* kUnknownFormName = "???";

class ClumoLabel {
 public:
  ClumoLabel() = default;
  ClumoLabel(std::string name, DWORD width, DWORD height, DWORD kind = FORM_USER, int number = 0)
      : m_strName(std::move(name)), m_nWidth(width), m_nHeight(height), m_nKind(kind), m_nNumber(number) {}
  virtual ~ClumoLabel() = default;

  std::string m_strName;
  DWORD m_nWidth = 0;
  DWORD m_nHeight = 0;
  DWORD m_nKind = FORM_USER;
  int m_nNumber = 0;  // 1-based position in the printer's form list when read
};

class ClumoLabelMgr {
 public:
  // `security` decides whether forms may be deleted from the spooler (level 2).
  explicit ClumoLabelMgr(const CLumoSecurityMgr& security) : security_(security) {}
  virtual ~ClumoLabelMgr() = default;
  ClumoLabelMgr(const ClumoLabelMgr&) = delete;
  ClumoLabelMgr& operator=(const ClumoLabelMgr&) = delete;

  std::string m_strPrinterName;

  // Replaces the contents with the printer's forms; unchanged when the printer
  // cannot be opened or has no forms.
  void ReadLabelsFromSystem();
  // Stores every label as a spooler form and, at access level 2, deletes the forms
  // of the deletion set. Each failure is shown in its own error box.
  void WriteLabelsToSystem();

  // Takes the label: entered under its name (a name entered already keeps its old
  // label) and taken off the deletion set.
  void AddLabel(std::unique_ptr<ClumoLabel> label);
  void DeleteLabel(const std::string& name);
  // For a label whose name the caller changed while it is entered under `old_name`.
  void RenameLabel(const std::string& old_name);
  ClumoLabel* FindLabel(const std::string& name) const;
  bool FormExists(const std::string& name) const;
  // The form name for a page-settings form number; see the .cpp.
  void GetFormName(std::string& name, int& number) const;
  void RemoveAllLabels();
  bool CanOpenPrinter() const;

  static bool IsLabelForm(const FORM_INFO_1W& form);
  static bool IsValidLabelSize(DWORD width, DWORD height);

  const std::map<std::string, std::unique_ptr<ClumoLabel>>& Labels() const { return labels_; }
  const std::map<std::string, int>& DeletionSet() const { return deletion_; }
  const std::map<std::string, int>& OtherForms() const { return others_; }

 private:
  const CLumoSecurityMgr& security_;
  std::map<std::string, std::unique_ptr<ClumoLabel>> labels_;
  std::map<std::string, int> deletion_;  // name -> 0
  std::map<std::string, int> others_;    // name -> form number
};

// Writes forms.log in the driver's log folder for one printer (name given) or all
// local printers (null), and opens it.
void WriteFormsLog(const char* printer);

// A message box without owner: caption "Error", error icon, text "<text> <number>".
void ShowErrorBox(const std::string& text, DWORD number);

// Opens a file with the program the desktop associates with it.
void OpenDocument(const std::string& path);
// Replaces the way documents are opened (tests); null restores the desktop's.
void SetDocumentOpener(void (*opener)(const std::string& native_path));
