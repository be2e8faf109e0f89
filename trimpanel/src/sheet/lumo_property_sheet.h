// The applet's one window: a property sheet widened on the left by the tree of the
// system's printers. A printer of this computer shows the pages of its model,
// loaded from its settings; the root and connections show the label-forms page
// behind a picture.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/property_sheet.h"
#include "sheet/clumo_bitmap.h"
#include "sheet/printer_tree.h"

class CTrimpanelApp;
class ClumoPropPage;
class ClumoPropPageGeneral;
class ClumoPropPageAdvanced;
class ClumoPropPageAutomat;
class ClumoPropPageInfo;
class ClumoPropPageForms;
class Clumo58PropPageGeneral;

// Control ids of the sheet's own controls.
inline constexpr int kDefaultsButton = 5061;
inline constexpr int kTreeLabel = 5064;
inline constexpr int kRootPicture = 5066;
inline constexpr int kConnectionPicture = 5113;
inline constexpr int kLoggingButton = 5090;
inline constexpr int kRefreshButton = 5112;
// Width the tree adds to the sheet (dialog units).
inline constexpr int kTreeWidth = 100;

// The sheet's modes.
inline constexpr int kModeRoot = 1;
inline constexpr int kModePrinter = 2;
inline constexpr int kModeConnection = 4;

// The dialog templates of the sheet's pages.
void AddSheetTemplates(platform::ui::TemplateSet& templates);

class ClumoPropertySheet : public platform::ui::PropertySheet {
 public:
  ClumoPropertySheet(platform::ui::Ui& ui, CTrimpanelApp& app);
  // The window goes before the pages it shows.
  ~ClumoPropertySheet() override;

  CTrimpanelApp& App() const { return m_app; }
  ClumoTree& Tree() { return m_tree; }

  bool on_init_dialog() override;

  ClumoPrinterNode* GetCurrentNode() const;
  // The tree is about to delete its nodes.
  void ForgetCurrentNode();
  void SetItemText(long item, const std::string& text);
  void ReloadPrinters(bool rebuild);
  const std::string* GetCurrentPrinterName() const;
  LONG GetCurrentResolution() const;
  std::string GetFormsPrinterName() const { return m_tree.RememberedPrinter(); }
  void ConfigurePort();
  void OnResolutionChanged();
  bool CheckPrinterCfgWritable(bool showMessage, bool model58);
  void UpdateAllPages();
  void ConfirmLeaveNode(long oldItem);
  void OnSelChanged(long oldItem, long newItem);
  void OnDefaults();
  void OnRefresh();
  void OnLogging();

  int Mode() const { return m_nMode; }
  ClumoPropPageGeneral& GeneralPage() { return *m_general; }
  ClumoPropPageAdvanced& AdvancedPage() { return *m_advanced; }
  ClumoPropPageAutomat& AutomatPage() { return *m_automat; }
  ClumoPropPageInfo& InfoPage() { return *m_info; }
  ClumoPropPageForms& FormsPage() { return *m_forms; }
  Clumo58PropPageGeneral& General58Page() { return *m_general58; }
  ClumoPropPageInfo& Info58Page() { return *m_info58; }

  // Reads the pages' cross-page flags for a save.
  bool OutputModeOne() const;
  bool CutterPresent() const;

 protected:
  bool load_layout() override;

 private:
  void setMode(int mode);
  void setPrinterPages(DWORD modelType);
  void setTabCaptions();
  void clearModified();

  CTrimpanelApp& m_app;
  ClumoPrinterNode* m_current = nullptr;
  std::unique_ptr<ClumoPropPageGeneral> m_general;
  std::unique_ptr<ClumoPropPageAdvanced> m_advanced;
  std::unique_ptr<ClumoPropPageAutomat> m_automat;
  std::unique_ptr<ClumoPropPageInfo> m_info;
  std::unique_ptr<ClumoPropPageForms> m_forms;
  std::unique_ptr<Clumo58PropPageGeneral> m_general58;
  std::unique_ptr<ClumoPropPageInfo> m_info58;
  ClumoTree m_tree;
  ClumoBitmap m_rootPicture;
  ClumoBitmap m_connectionPicture;
  platform::ui::Rect m_okPrinterView;
  platform::ui::Rect m_okFormsView;
  int m_nMode = 0;
  int m_nPageSetState = 0;
  bool m_bModelChanged = false;
  DWORD m_shownModel = 0;
  bool m_inSelChange = false;
};
