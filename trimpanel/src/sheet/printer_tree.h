// The tree of the system's printers at the left of the property sheet: the root,
// the printers of this computer (each carrying its ClumoPrinterNode) and the
// connections to printers of other computers. It lives in the sheet's tree control
// and owns the nodes.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sheet/printer_node.h"

struct LumoPrinterRecord;
class ClumoPropertySheet;

inline constexpr int kTreeControl = 5062;
// Item values: the root and a connection; any other value is a node's address.
inline constexpr std::uintptr_t kRootValue = 0;
inline constexpr std::uintptr_t kConnectionValue = 1;

class ClumoTree {
 public:
  explicit ClumoTree(ClumoPropertySheet& sheet) : m_sheet(sheet) {}
  ClumoTree(const ClumoTree&) = delete;
  ClumoTree& operator=(const ClumoTree&) = delete;

  // Rebuild: new items and nodes from the records, first child selected.
  // Update: names and resolutions of the known identities taken over.
  void FillTree(const LumoPrinterRecord* records, unsigned count, bool rebuild);
  // Commands of the context menu (0 to 9) on the selected item.
  void RunMenuCommand(int command);
  // Context menu and double click on `item` (selected first, as a click selects:
  // the selection handlers run and the pages follow).
  // The context menu of the item, at screen point (x, y); at the item itself
  // when opened from the keyboard (x and y -1).
  void OnRButtonDown(long item, int x = -1, int y = -1);
  void OnLButtonDblClk(long item);

  static ClumoPrinterNode* NodeOf(std::uintptr_t value) {
    return value > kConnectionValue ? reinterpret_cast<ClumoPrinterNode*>(value) : nullptr;
  }
  const std::string& RememberedPrinter() const { return m_strFirstPrinter; }
  const std::map<std::string, long>& IdentityMap() const { return m_identities; }
  // The error box of a failed start or deletion: the system's text for the last
  // error and the printer's name; nothing when no error is set.
  void ReportFailure(const std::string& name);

 private:
  ClumoPropertySheet& m_sheet;
  std::vector<std::unique_ptr<ClumoPrinterNode>> m_nodes;
  std::map<std::string, long> m_identities;  // identity text -> tree item
  std::string m_strFirstPrinter;
  ClumoPrinterNode* m_firstNode = nullptr;
};
