// The folder choice for a start given in Windows form: the machine's drives and
// their folders in a tree, named and answered as the programs name them
// ("C:\ProgramData\..."), not as the native folders under the machine root.
// The toolkit's own folder dialog would show the native paths.
#include <wx/sizer.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "window/native_dialog.h"

namespace platform::ui {

namespace {

namespace fs = std::filesystem;

struct FolderItem : wxTreeItemData {
  explicit FolderItem(std::string p) : native(std::move(p)) {}
  std::string native;
  bool filled = false;
};

// The sub-folders of `native`, sorted by name without regard to letter case;
// symbolic links and unreadable entries are passed over.
std::vector<std::string> sub_folders(const std::string& native) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(native, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind) && !it->is_symlink(kind)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return std::tolower(x) < std::tolower(y); });
  });
  return names;
}

bool same_name(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

class FolderBrowser : public wxDialog {
 public:
  FolderBrowser(wxWindow* parent, const wxString& title)
      : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    tree_ = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(360, 300),
                           wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_SINGLE | wxBORDER_SUNKEN);
    path_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(tree_, 1, wxEXPAND | wxALL, 8);
    column->Add(path_, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);
    const wxTreeItemId root = tree_->AddRoot(wxString());
    // The drives: the single-letter folders under the machine root.
    const std::string machine = platform::machine_root();
    for (const std::string& name : sub_folders(machine))
      if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
        add(root, wxString(static_cast<char>(std::toupper(name[0]))) + ":", machine + "/" + name);
    tree_->Bind(wxEVT_TREE_ITEM_EXPANDING, [this](wxTreeEvent& e) { fill(e.GetItem()); });
    tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent&) { show_path(); });
    tree_->Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent&) {
      if (tree_->GetSelection().IsOk()) EndModal(wxID_OK);
    });
  }

  // Opens the folders down to `windows_path` (as far as they exist) and selects
  // the deepest one found; the first drive when none is.
  void select(const std::string& windows_path) {
    std::vector<std::string> parts;
    std::string part;
    for (char ch : windows_path) {
      if (ch == '\\' || ch == '/') {
        if (!part.empty()) parts.push_back(part);
        part.clear();
      } else {
        part += ch;
      }
    }
    if (!part.empty()) parts.push_back(part);
    wxTreeItemIdValue cookie;
    wxTreeItemId at;
    wxTreeItemId parent = tree_->GetRootItem();
    for (const std::string& name : parts) {
      wxTreeItemId found;
      if (at.IsOk()) fill(at);
      for (wxTreeItemId c = tree_->GetFirstChild(parent, cookie); c.IsOk(); c = tree_->GetNextChild(parent, cookie))
        if (same_name(from_wx(tree_->GetItemText(c)), name)) found = c;
      if (!found.IsOk()) break;
      at = found;
      parent = found;
    }
    if (!at.IsOk()) at = tree_->GetFirstChild(tree_->GetRootItem(), cookie);
    if (!at.IsOk()) return;
    tree_->EnsureVisible(at);
    tree_->SelectItem(at);
    show_path();
    tree_->SetFocus();
  }

  // The chosen folder in Windows form; empty when none is selected.
  std::string chosen() const {
    const wxTreeItemId sel = tree_->GetSelection();
    if (!sel.IsOk()) return {};
    return platform::to_windows_path(static_cast<FolderItem*>(tree_->GetItemData(sel))->native);
  }

 private:
  void add(const wxTreeItemId& parent, const wxString& label, const std::string& native) {
    const wxTreeItemId item = tree_->AppendItem(parent, label, -1, -1, new FolderItem(native));
    tree_->SetItemHasChildren(item, !sub_folders(native).empty());
  }

  void fill(const wxTreeItemId& item) {
    auto* data = static_cast<FolderItem*>(tree_->GetItemData(item));
    if (!data || data->filled) return;
    data->filled = true;
    for (const std::string& name : sub_folders(data->native)) add(item, to_wx(name), data->native + "/" + name);
  }

  void show_path() {
    path_->ChangeValue(to_wx(chosen()));
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(tree_->GetSelection().IsOk());
  }

  wxTreeCtrl* tree_;
  wxTextCtrl* path_;
};

}  // namespace

std::optional<std::string> browse_windows_folder(wxWindow* parent, const wxString& title, const std::string& start) {
  FolderBrowser browser(parent, title);
  browser.select(start);
  if (browser.ShowModal() != wxID_OK) return std::nullopt;
  std::string chosen = browser.chosen();
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

}  // namespace platform::ui
