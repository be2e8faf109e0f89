// The property sheet: layout with the printer tree, the modes and page sets, the
// node selection and the buttons of the sheet itself.
#include "sheet/lumo_property_sheet.h"

#include "app/trimpanel_app.h"
#include "config/clumo_registry.h"
#include "forms/label_mgr.h"
#include "pages/page_advanced.h"
#include "pages/page_automat.h"
#include "pages/page_forms.h"
#include "pages/page_general.h"
#include "pages/page_general58.h"
#include "pages/page_info.h"
#include "platform/debug_output.h"
#include "platform/errors.h"
#include "printers/printer_enum.h"
#include "setwright/port_tool.h"
#include "sheet/logging_entry.h"
#include "sheet/start_process.h"
#include "trimpanel_shared/language_texts.h"

using platform::ui::ControlKind;
using platform::ui::EventKind;
using platform::ui::ID_APPLY_NOW;
using platform::ui::IDCANCEL_BUTTON;
using platform::ui::IDOK_BUTTON;

namespace {
constexpr PanelText kTextCaption = PanelText::AppletInfo;
constexpr PanelText kTextTreeLabel = PanelText::TreeLabel;
constexpr PanelText kTextLeaveQuestion = PanelText::LeaveQuestion;
constexpr PanelText kTextNotWritable = PanelText::NotSaved;
constexpr PanelText kTextErrorCaption = PanelText::ErrorCaption;
constexpr PanelText kTextLeaveCaption = PanelText::LeaveCaption;
constexpr int kVkApps = 0x5D;

}  // namespace

// All seven pages are created here and stay owned by the sheet, while the page set holds only
// those in use. The sheet starts with the four pages of the larger models; the 58 model's pages
// and the forms page are put in later by setPrinterPages and setMode.
ClumoPropertySheet::ClumoPropertySheet(platform::ui::Ui& ui, CTrimpanelApp& app)
    : PropertySheet(ui, LanguageText(kTextCaption) + " - V" + CTrimpanelApp::GetVersionText()),
      m_app(app),
      m_general(std::make_unique<ClumoPropPageGeneral>(ui, *this)),
      m_advanced(std::make_unique<ClumoPropPageAdvanced>(ui, *this)),
      m_automat(std::make_unique<ClumoPropPageAutomat>(ui, *this)),
      m_info(std::make_unique<ClumoPropPageInfo>(ui, *this)),
      m_forms(std::make_unique<ClumoPropPageForms>(ui, *this)),
      m_general58(std::make_unique<Clumo58PropPageGeneral>(ui, *this)),
      m_info58(std::make_unique<Clumo58PropPageInfo>(ui, *this)),
      m_tree(*this) {
  set_page_left(kTreeWidth);
  setTabCaptions();  // before the window shows the tabs
  add_page(*m_general);
  add_page(*m_advanced);
  add_page(*m_automat);
  add_page(*m_info);
  on(EventKind::Click, kDefaultsButton, [this] { OnDefaults(); });
  on(EventKind::Click, kLoggingButton, [this] { OnLogging(); });
  on(EventKind::Click, kRefreshButton, [this] { OnRefresh(); });
  // The question is asked before the selection moves, while m_current and the pages still belong
  // to the old printer, so a Yes applies the edits to the right one. The handler returns true
  // whatever the answer.
  on(EventKind::TreeSelChanging, kTreeControl, [this](const platform::ui::Event& e) {
    if (e.item != e.old_item && e.old_item > 0) ConfirmLeaveNode(e.old_item);
    return true;
  });
  on(EventKind::TreeSelChanged, kTreeControl,
     [this](const platform::ui::Event& e) { OnSelChanged(e.old_item, e.item); });
  on(EventKind::RightClick, kTreeControl,
     [this](const platform::ui::Event& e) { m_tree.OnRButtonDown(e.item, e.x, e.y); });
  // The menu key opens the selected item's context menu.
  on(EventKind::KeyDown, kTreeControl, [this](const platform::ui::Event& e) {
    if (e.key == kVkApps) m_tree.OnRButtonDown(selected_item(kTreeControl));
  });
  on(EventKind::DoubleClick, kTreeControl, [this](const platform::ui::Event& e) { m_tree.OnLButtonDblClk(e.item); });
}

ClumoPropertySheet::~ClumoPropertySheet() {
  // The window goes first and the pages are taken out next, while the page objects still exist:
  // the members are destroyed only after this body, and the base class after them.
  destroy();
  while (page_count() > 0) remove_page(0);
  DeleteStaleConfigFiles();
}

bool ClumoPropertySheet::load_layout() {
  // The framework's sheet, widened on the left by the tree and opened centred; OK,
  // Cancel and Apply move one slot to the left so the Defaults button takes the
  // rightmost one.
  PropertySheet::load_layout();
  platform::ui::DialogTemplate t = layout();
  t.rect.cx += kTreeWidth;
  t.centred = true;
  t.icon = kAppletResource;
  platform::ui::Rect ok{}, cancel{};
  for (auto& c : t.controls) {
    if (c.id == IDOK_BUTTON) ok = c.rect;
    if (c.id == IDCANCEL_BUTTON) cancel = c.rect;
  }
  // The slot is the distance from OK to Cancel: with OK at 100 and Cancel at 154, the buttons move
  // 54 to the left.
  const int slot = cancel.x - ok.x;
  platform::ui::Rect freed{};
  for (auto& c : t.controls) {
    c.rect.x += kTreeWidth;
    // Apply's place is read between the two shifts, after the widening but before the move to the
    // left; that is the slot the Defaults button gets.
    if (c.id == ID_APPLY_NOW) freed = c.rect;
    c.rect.x -= slot;
  }
  const int top = 7, bottom = t.rect.cy - 48 + 19;
  const int treeLeft = 7, treeRight = 7 + kTreeWidth - 3;
  const int pageLeft = 7 + kTreeWidth;
  const int pageWidth = t.rect.cx - pageLeft - 7;
  using platform::ui::ControlTemplate;
  // The sheet's own controls are appended after the loop, so their positions are final and are not
  // shifted with the framework's.
  t.controls.push_back(
      ControlTemplate{kDefaultsButton, ControlKind::PushButton, LanguageText(PanelText::DefaultsButton), freed});
  t.controls.push_back(
      ControlTemplate{kTreeLabel, ControlKind::Static, LanguageText(kTextTreeLabel), {treeLeft + 2, top + 1, 50, 8}});
  // Both pictures share one rectangle at the right edge of the page area and start hidden; setMode
  // shows at most one of them.
  const platform::ui::Rect picture{pageLeft + pageWidth - 208, top + 10, 208, bottom - top - 10};
  t.controls.push_back(ControlTemplate{kRootPicture, ControlKind::Picture, "2010", picture, 0, false});
  t.controls.push_back(ControlTemplate{kConnectionPicture, ControlKind::Picture, "2038", picture, 0, false});
  t.controls.push_back(ControlTemplate{kTreeControl, ControlKind::TreeView, "",
                                       {treeLeft, top + 10, treeRight - treeLeft, bottom - top - 10}});
  // Logging and Refresh may use the OK rectangle saved before the shifts, because only x was
  // changed and they take just its height, width and y.
  t.controls.push_back(ControlTemplate{kLoggingButton, ControlKind::PushButton, "Logging",
                                       {treeLeft, ok.y, ok.cx, ok.cy}});
  t.controls.push_back(ControlTemplate{kRefreshButton, ControlKind::PushButton, "Refresh",
                                       {treeRight - ok.cy, ok.y, ok.cy, ok.cy}});
  set_layout(std::move(t));
  return true;
}

bool ClumoPropertySheet::on_init_dialog() {
  set_text(IDOK_BUTTON, LanguageText(PanelText::OkButton));
  set_text(IDCANCEL_BUTTON, LanguageText(PanelText::CancelButton));
  set_text(ID_APPLY_NOW, LanguageText(PanelText::ApplyButton));
  set_image(kRefreshButton, 5067);
  set_image_list(kTreeControl, {2005, 2006, 2007, 2037, 5019});
  m_rootPicture.SubclassPicture(*this, kRootPicture, 2010);
  m_connectionPicture.SubclassPicture(*this, kConnectionPicture, 2038);
  // OK has two places: its own beside Cancel and Apply, and that of the Defaults button for the
  // views in which the other three are hidden. Both are saved here for setMode.
  m_okPrinterView = rect(IDOK_BUTTON);
  m_okFormsView = rect(kDefaultsButton);
  setTabCaptions();
  enable(kDefaultsButton, m_app.m_securityMgr.CanChange());
  enable(kLoggingButton, true);
  enable(kRefreshButton, true);
  // Filling the tree comes last because a selection made meanwhile leads to setMode, which needs
  // the two OK rectangles and the pictures set up above.
  ReloadPrinters(true);
  return true;
}

// Clears the plain pointer to the node without touching the tree or the pages. Until the next
// printer is selected, GetCurrentPrinterName gives null, GetCurrentResolution -10, and
// ConfigurePort does nothing.
void ClumoPropertySheet::ForgetCurrentNode() { m_current = nullptr; }

void ClumoPropertySheet::SetItemText(long item, const std::string& newText) {
  platform::ui::ControlState* tree = mutable_control(kTreeControl);
  platform::ui::TreeItem* t = tree ? tree->tree_item(item) : nullptr;
  if (!t) return;
  t->text = newText;
  changed(kTreeControl);
}

// Goes by the tree's selection, not by m_current. The result is null when nothing is selected and
// for the items that stand for no printer, such as the root.
ClumoPrinterNode* ClumoPropertySheet::GetCurrentNode() const {
  const long item = selected_item(kTreeControl);
  if (item == 0) return nullptr;
  const platform::ui::TreeItem* t = tree_item(kTreeControl, item);
  return t ? ClumoTree::NodeOf(t->value) : nullptr;
}

void ClumoPropertySheet::ReloadPrinters(bool rebuild) {
  PrinterRecords records = LoadPrinterRecords();
  // Without storage the enumeration has failed; the tree is then left as it is instead of being
  // emptied.
  if (!records.storage) {
    ShowErrorBox("Reading printer info failed: ", platform::last_error());
    return;
  }
  m_tree.FillTree(records.records(), records.count, rebuild);
}

const std::string* ClumoPropertySheet::GetCurrentPrinterName() const {
  return m_current ? &m_current->m_strPrinterName : nullptr;
}

// The -10 stands for no current printer and so differs from 0, which a record uses for an unknown
// resolution.
LONG ClumoPropertySheet::GetCurrentResolution() const { return m_current ? m_current->m_nResolution : -10; }

void ClumoPropertySheet::ConfigurePort() {
  if (!m_current) return;
  // The tool's exit code (1 after OK, 0 after cancel) is not needed here; a
  // tool that cannot be started says so.
  platform::set_last_error(0);
  if (!StartProcess(this, setwright::kPortToolPath, {"-ConfigPort", m_current->m_strPortName}, false, true))
    m_tree.ReportFailure(m_current->m_strPrinterName);
}

// Only kReadWrite counts as writable; every other state gives false, with the message box if asked
// for. The model type passed on comes from the caller's flag, not from the node.
bool ClumoPropertySheet::CheckPrinterCfgWritable(bool showMessage, bool model58) {
  if (!m_current) return false;
  const int state = CheckPrinterCfgFile(m_current->m_strPrinterName.c_str(), m_current->m_strId.c_str(),
                                        model58 ? kModelType58 : kModelType80And160);
  if (state == ClumoRegistry::kReadWrite) return true;
  if (showMessage)
    message_box(LanguageText(kTextNotWritable), LanguageText(kTextErrorCaption),
                platform::MB_OK | platform::MB_ICONERROR);
  return false;
}

void ClumoPropertySheet::UpdateAllPages() {
  // Each page is made the active one while its controls are updated, so the user's tab is
  // remembered and restored afterwards. It is negative when no page is active.
  const int active = active_index();
  for (int i = 0; i < page_count(); ++i) {
    set_active_page(i);
    if (auto* p = dynamic_cast<ClumoPropPage*>(&page(i))) p->UpdateControls();
  }
  if (active >= 0) set_active_page(active);
}

void ClumoPropertySheet::ConfirmLeaveNode(long oldItem) {
  // The enabled Apply button serves as the sign of unsaved changes, so without it no question
  // appears. After a No the changes stay marked here; when another item is then selected,
  // OnSelChanged clears the marks.
  if (!enabled(ID_APPLY_NOW) || oldItem <= 0) return;
  const platform::ui::TreeItem* t = tree_item(kTreeControl, oldItem);
  const std::string question = FormatLanguageText(kTextLeaveQuestion, t ? t->text : std::string());
  if (message_box(question, LanguageText(kTextLeaveCaption), platform::MB_YESNO | platform::MB_ICONQUESTION) ==
      platform::IDYES)
    press_apply();
}

void ClumoPropertySheet::clearModified() {
  for (int i = 0; i < page_count(); ++i) page(i).set_modified(false);
  enable(ID_APPLY_NOW, false);
}

// An item without a node is the root or a connection and gets the forms page; a printer gets its
// settings pages, which are then loaded from the node.
void ClumoPropertySheet::OnSelChanged(long oldItem, long newItem) {
  if (newItem <= 0) return;
  const platform::ui::TreeItem* t = tree_item(kTreeControl, newItem);
  if (!t) return;
  ClumoPrinterNode* node = ClumoTree::NodeOf(t->value);
  if (!node) {
    if (newItem == oldItem) return;
    m_current = nullptr;
    setMode(t->value == kRootValue ? kModeRoot : kModeConnection);
  } else {
    // Must be worked out before setMode, which may update m_shownModel. Going from a Lumo-80 to a
    // Lumo-160 compares 0 with 0 and keeps the pages; going to a Lumo-58 compares 0 with 1 and
    // replaces them.
    m_bModelChanged = m_nPageSetState == 0 || m_shownModel != node->m_nModelType;
    m_current = node;
    // The same printer was reported again: the pages reload their settings from the node, but the
    // page set, the active tab and the view stay. m_current is set before this because the node
    // object may be a new one.
    if (newItem == oldItem) {
      for (int i = 0; i < page_count(); ++i)
        if (auto* p = dynamic_cast<ClumoPropPage*>(&page(i))) p->LoadSettings(*node);
      return;
    }
    // The mode comes before the loading because it may exchange the pages, and LoadSettings has to
    // reach the ones now in the set.
    setMode(kModePrinter);
    // Apply starts disabled for the new printer; a page may mark itself changed
    // while it loads (a labelling machine whose sequence must be written).
    clearModified();
    for (int i = 0; i < page_count(); ++i)
      if (auto* p = dynamic_cast<ClumoPropPage*>(&page(i))) p->LoadSettings(*node);
    UpdateAllPages();
    set_focus(kTreeControl);
    return;
  }
  clearModified();
  set_focus(kTreeControl);
}

// For kModePrinter, m_current and m_bModelChanged must already be set, as OnSelChanged does.
// m_nPageSetState is 2 while printer pages are in the set and 0 while the forms page is.
void ClumoPropertySheet::setMode(int mode) {
  if (mode == kModePrinter) {
    // The pages are rebuilt only when coming from the forms page or when the model type differs;
    // otherwise the user stays on the same tab from printer to printer.
    if (m_nPageSetState == 0 || m_bModelChanged) setPrinterPages(m_current->m_nModelType);
    m_nPageSetState = 2;
    show_tabs(true);
    show(kRootPicture, false);
    show(kConnectionPicture, false);
    show(IDCANCEL_BUTTON, true);
    show(ID_APPLY_NOW, true);
    show(kDefaultsButton, true);
    move(IDOK_BUTTON, m_okPrinterView);
  } else {
    while (page_count() > 0) remove_page(0);
    add_page(*m_forms);
    changed(0);
    set_active_page(0);
    // State 0 makes the next printer selection rebuild the printer pages, even if its model type
    // equals m_shownModel.
    m_nPageSetState = 0;
    show_tabs(false);
    show(IDCANCEL_BUTTON, false);
    show(ID_APPLY_NOW, false);
    show(kDefaultsButton, false);
    show(kRootPicture, mode == kModeRoot);
    show(kConnectionPicture, mode == kModeConnection);
    move(IDOK_BUTTON, m_okFormsView);
  }
  m_nMode = mode;
  setTabCaptions();
}

void ClumoPropertySheet::setPrinterPages(DWORD modelType) {
  // The active tab is read before the pages are removed, so that the new set can open on the
  // matching one.
  int index = active_index();
  while (page_count() > 0) remove_page(0);
  if (modelType == kModelType58) {
    add_page(*m_general58);
    add_page(*m_info58);
    // Info is tab 3 in the set of four and tab 1 here; from every other tab the General page
    // opens.
    index = index == 3 ? 1 : 0;
  } else {
    add_page(*m_general);
    add_page(*m_advanced);
    add_page(*m_automat);
    add_page(*m_info);
    // Coming from the two pages of the 58 model, its Info page maps to Info.
    if (m_shownModel == kModelType58 && m_nPageSetState == 2) index = index == 1 ? 3 : 0;
    if (index < 0 || index > 3) index = 0;
  }
  // Set only now, because the tab mapping above still needs the model type shown before.
  m_shownModel = modelType;
  changed(0);
  // All pages are created at once, not on their first visit, because OnSelChanged loads and
  // updates each of them right after this.
  for (int i = 0; i < page_count(); ++i) page(i).create();
  set_active_page(index);
}

void ClumoPropertySheet::setTabCaptions() {
  // The tabs show their pages' template captions, so the captions go into the
  // templates (the 58 model's pages share the captions of the others).
  const std::pair<int, PanelText> tabs[] = {
      {kGeneralTemplate, PanelText::TabGeneral}, {kGeneral58Template, PanelText::TabGeneral},
      {kAdvancedTemplate, PanelText::TabAdvanced}, {kAutomatTemplate, PanelText::TabAutomat},
      {kInfoTemplate, PanelText::TabInfo}};
  for (const auto& [templateId, text] : tabs) m_app.SetPageCaption(templateId, LanguageText(text));
  changed(0);
}

// Works on the selected printer and reaches every page in the set, not just the visible one. With
// the root or a connection selected it does nothing.
void ClumoPropertySheet::OnDefaults() {
  ClumoPrinterNode* node = GetCurrentNode();
  if (!node) return;
  for (int i = 0; i < page_count(); ++i)
    if (auto* p = dynamic_cast<ClumoPropPage*>(&page(i))) p->ShowDefaults(*node);
}

void ClumoPropertySheet::OnRefresh() {
  // Unsaved changes are offered for applying first, since the reload rebuilds the tree and its
  // selection may load the pages afresh.
  ConfirmLeaveNode(selected_item(kTreeControl));
  ReloadPrinters(true);
}

void ClumoPropertySheet::OnLogging() {
  if (!OpenLoggingDialog(*this)) platform::debug_output("Logging dialog not available");
}

// These two ask the page objects directly. The objects live as long as the sheet, so the calls are
// valid even while the 58 model's pages or the forms page are in the set.
bool ClumoPropertySheet::OutputModeOne() const { return m_general->IsOutputModeOne(); }
bool ClumoPropertySheet::CutterPresent() const { return m_advanced->IsCutterPresent(); }

void ClumoPropertySheet::OnResolutionChanged() {
  if (!m_current) return;
  if (m_current->m_nModelType == kModelType58) {
    m_general58->OnChooseForm();
    return;
  }
  // An empty form name is passed here; if applying it fails, the printer list and the feed limit
  // stay unchanged.
  if (!m_general->ApplyFormToPrinter("")) return;
  ReloadPrinters(false);
  // The reload may have cleared or replaced m_current, so it is tested again. The limit takes the
  // newly read resolution in dots per 10 mm, for example 203 dpi * 1000 / 2525 = 80; an unknown
  // resolution of 0 leaves the old limit.
  if (m_current && m_current->m_nResolution > 0) m_general->SetFeedLimit(m_current->m_nResolution);
}
