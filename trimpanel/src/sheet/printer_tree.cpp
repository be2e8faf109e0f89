// The printer tree: filling, the context menu and its commands.
#include "sheet/printer_tree.h"

#include <algorithm>

#include "app/trimpanel_app.h"
#include "config/clumo_registry.h"
#include "forms/label_mgr.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "printers/printer_enum.h"
#include "sheet/lumo_property_sheet.h"
#include "sheet/start_process.h"
#include "trimpanel_shared/language_texts.h"
#include "trimpanel_shared/system_checks.h"

namespace {
// Fills the sheet's tree from the enumeration records and runs the menu commands on its selected
// item. A rebuild makes new items and nodes, while an update changes known ones in place; after a
// rebuild, or when the selected item was renamed, the sheet's OnSelChanged is called so that it
// follows. An item's value leads back to its node, so nodes must outlive the items that carry
// their address. Right click and double click both select first and then go through the same
// command switch.
constexpr int kImageRoot = 0;
constexpr int kImagePrinter = 2;
constexpr int kImageConnection = 3;
constexpr int kMenuRefresh = 100;

}  // namespace

// A null string in the record becomes an empty one, since a std::string must not be built from a
// null pointer.
ClumoPrinterNode::ClumoPrinterNode(const LumoPrinterRecord& r)
    : m_strId(r.pszId ? r.pszId : ""),
      m_strPrinterName(r.pszPrinterName ? r.pszPrinterName : ""),
      m_strDriverName(r.pszDriverName ? r.pszDriverName : ""),
      m_strPortName(r.pszPortName ? r.pszPortName : ""),
      m_bSelectable(r.bSelectable),
      m_nResolution(r.nResolution),
      m_nPrintableWidth(r.nPrintableWidth),
      m_nModelType(r.nModelType) {}

void ClumoTree::FillTree(const LumoPrinterRecord* records, unsigned count, bool rebuild) {
  if (rebuild) {
    // Items carry raw addresses of nodes that m_nodes owns. The selection, the sheet's current
    // node and the items must therefore go before clear() frees the nodes.
    m_sheet.select_item(kTreeControl, 0);
    m_sheet.ForgetCurrentNode();
    m_sheet.delete_all_items(kTreeControl);
    m_nodes.clear();
    m_identities.clear();
    m_strFirstPrinter.clear();
    m_firstNode = nullptr;
    const long root = m_sheet.insert_item(kTreeControl, 0, LanguageText(PanelText::TreeRoot), kImageRoot, kRootValue);
    for (unsigned i = 0; i < count; ++i) {
      const LumoPrinterRecord& r = records[i];
      long item;
      if (r.bLocal) {
        // Each node has its own allocation, so its address stays valid as an item value when the
        // vector grows.
        m_nodes.push_back(std::make_unique<ClumoPrinterNode>(r));
        ClumoPrinterNode* node = m_nodes.back().get();
        item = m_sheet.insert_item(kTreeControl, root, node->m_strPrinterName, kImagePrinter,
                                   reinterpret_cast<std::uintptr_t>(node));
        // Taken in record order, before the sort below, so this need not be the printer shown
        // first.
        if (!m_firstNode) {
          m_firstNode = node;
          m_strFirstPrinter = node->m_strPrinterName;
        }
      } else {
        // A connection gets no node; its name is kept only as the item's text.
        item = m_sheet.insert_item(kTreeControl, root, r.pszPrinterName, kImageConnection, kConnectionValue);
      }
      m_identities[r.pszId] = item;
    }
    m_sheet.sort_children(kTreeControl, root);
    m_sheet.expand(kTreeControl, root);
    const std::vector<long> kids = m_sheet.children(kTreeControl, root);
    // Without printers the root itself is selected. The old item passed on is 0, because the
    // earlier items are gone.
    const long first = kids.empty() ? root : kids.front();
    m_sheet.select_item(kTreeControl, first);
    m_sheet.OnSelChanged(0, first);
    return;
  }
  bool nameRemembered = false;
  for (unsigned i = 0; i < count; ++i) {
    const LumoPrinterRecord& r = records[i];
    auto it = m_identities.find(r.pszId);
    // Records with an unknown identity are skipped and items without a record stay; adding or
    // removing items takes a rebuild.
    if (it == m_identities.end()) continue;
    const platform::ui::TreeItem* item = m_sheet.tree_item(kTreeControl, it->second);
    if (!item) continue;
    ClumoPrinterNode* node = NodeOf(item->value);
    bool renamed = false;
    if (!node) {
      // With no node to compare against, the item's text serves as the old name.
      renamed = item->text != r.pszPrinterName;
    } else {
      node->m_nResolution = r.nResolution;
      if (node->m_strPrinterName != r.pszPrinterName) {
        node->m_strPrinterName = r.pszPrinterName;
        renamed = true;
        // The first renamed local printer of this pass becomes the remembered name; later renames
        // in the same pass leave it alone.
        if (!nameRemembered) {
          m_strFirstPrinter = node->m_strPrinterName;
          nameRemembered = true;
        }
      }
    }
    if (!renamed) continue;
    const long handle = it->second;
    const bool selected = m_sheet.selected_item(kTreeControl) == handle;
    m_sheet.SetItemText(handle, r.pszPrinterName);
    // Selecting 0 and then the item again, with 0 as the old item, presents the renamed printer to
    // the sheet as a fresh choice.
    if (selected) {
      m_sheet.select_item(kTreeControl, 0);
      m_sheet.select_item(kTreeControl, handle);
      m_sheet.OnSelChanged(0, handle);
    }
  }
}

void ClumoTree::ReportFailure(const std::string& name) {
  // Read first, before another call can replace the error code.
  const DWORD error = platform::last_error();
  if (error == 0) return;
  std::string message = platform::error_text(error);
  // Error 5 without a system text would read "unknown error 5 (0x00000005)".
  if (message.empty()) message = platform::format("unknown error %u (0x%08X) - see winerror.h!", error, error);
  m_sheet.message_box(message + " [" + name + "]", LanguageText(PanelText::DeletePrinter),
                      platform::MB_OK | platform::MB_ICONERROR);
}

void ClumoTree::RunMenuCommand(int command) {
  const long item = m_sheet.selected_item(kTreeControl);
  const platform::ui::TreeItem* t = item ? m_sheet.tree_item(kTreeControl, item) : nullptr;
  ClumoPrinterNode* node = t ? NodeOf(t->value) : nullptr;
  const bool connection = t && t->value == kConnectionValue;
  // A copy, so it stays usable after a refresh has freed the node. It is empty for the root and
  // for no selection.
  const std::string name = node ? node->m_strPrinterName : (connection ? t->text : std::string());
  // Commands 0 to 3 work without a printer. Past this point a name exists, so an item that is not
  // a connection has a node, which the deletion below relies on.
  if (command >= 4 && name.empty()) return;
  const std::string printui = "%WINDIR%\\System32\\rundll32.exe";
  auto start = [&](std::vector<std::string> args, bool elevate) {
    // Cleared so that an older error is not reported for this start. As the start does not wait,
    // only a failure to start is seen here, not how the program ends.
    platform::set_last_error(0);
    if (!StartProcess(&m_sheet, printui, std::move(args), elevate, false)) ReportFailure(name);
  };
  switch (command) {
    case 0:
      m_sheet.OnRefresh();
      break;
    case 1:
      m_sheet.ConfigurePort();
      break;
    case 2:
    case 3:
      start({"shell32.dll,SHHelpShortcuts_RunDLL", "AddPrinter"}, command == 3);
      break;
    case 4:
    case 5: {
      if (m_sheet.message_box(LanguageText(PanelText::DeletePrinterQuestion), name,
                              platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        break;
      // Connections go this way for command 4 as well as 5, with elevation requested both times.
      if (connection) {
        start({"printui.dll,PrintUIEntry", "/dn", "/n", name}, true);
      } else if (command == 5) {
        start({"printui.dll,PrintUIEntry", "/dl", "/n", name}, true);
      } else if (DeletePrinterAndConfig(name.c_str(), node->m_strId.c_str())) {
        // Here the result of the deletion is known, so the tree can follow at once; the two
        // branches above do not wait for theirs.
        m_sheet.OnRefresh();
      } else {
        ReportFailure(name);
      }
      break;
    }
    case 6:
    case 7:
      start({"printui.dll,PrintUIEntry", "/p", "/n", name}, command == 7);
      break;
    case 8:
      start({"printui.dll,PrintUIEntry", "/o", "/n", name}, false);
      break;
    case 9:
      WriteFormsLog(name.c_str());
      break;
    default:
      break;
  }
}

void ClumoTree::OnRButtonDown(long item, int x, int y) {
  if (item <= 0) return;
  // RunMenuCommand acts on the tree's selection, not on an item passed to it, so the clicked item
  // must be selected first.
  m_sheet.input_tree_select(kTreeControl, item);
  const platform::ui::TreeItem* t = m_sheet.tree_item(kTreeControl, item);
  if (!t) return;
  const bool elevated = !m_sheet.App().m_securityMgr.CanChange() || IsVistaOrServer();
  auto elevatedText = [](PanelText t) {
    return LanguageText(t) + " (" + LanguageText(PanelText::AsAdministrator) + ")";
  };
  platform::ui::Menu menu;
  if (t->value == kRootValue) {
    menu.add(2, LanguageText(PanelText::AddPrinter));
    if (elevated) menu.add(3, elevatedText(PanelText::AddPrinter));
    menu.add(kMenuRefresh, LanguageText(PanelText::Refresh));
  } else {
    menu.add(4, LanguageText(PanelText::DeletePrinter));
    if (elevated) menu.add(5, elevatedText(PanelText::DeletePrinter));
    menu.add(8, LanguageText(PanelText::OpenQueue));
    menu.add(6, LanguageText(PanelText::PrinterSettings));
    if (elevated) menu.add(7, elevatedText(PanelText::PrinterSettings));
    // Offered only for items with a node, which leaves out connections.
    if (NodeOf(t->value)) menu.add(1, LanguageText(PanelText::ConfigurePort));
    menu.add(9, LanguageText(PanelText::FormsDump));
    menu.add(kMenuRefresh, LanguageText(PanelText::Refresh));
  }
  if (x < 0 && y < 0) {
    // From the keyboard: below the item's text, where a user's eye already is.
    const auto at = m_sheet.item_screen_rect(kTreeControl, item);
    x = at ? at->x : 0;
    y = at ? at->y + at->cy : 0;
  }
  const int command = m_sheet.track_popup_menu(menu, x, y);
  // A menu closed without a choice answers 0, so Refresh (command 0) has its own
  // menu id.
  if (command == kMenuRefresh) RunMenuCommand(0);
  else if (command > 0) RunMenuCommand(command);
}

void ClumoTree::OnLButtonDblClk(long item) {
  if (item <= 0) return;
  m_sheet.input_tree_select(kTreeControl, item);
  const platform::ui::TreeItem* t = m_sheet.tree_item(kTreeControl, item);
  if (!t) return;
  // The root has no name, and command 8 would return without effect there, so it refreshes
  // instead.
  RunMenuCommand(t->value == kRootValue ? 0 : 8);
}
