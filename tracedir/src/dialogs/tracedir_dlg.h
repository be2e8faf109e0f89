// The log folder dialog: the registered products, the folder of the selected one,
// and buttons to point it at a custom folder, back at its default, to open the
// folder and to delete old logs. For administrators only.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/ui/dialog.h"

namespace tracedir {

class CTracedirDlg : public platform::ui::Dialog {
 public:
  explicit CTracedirDlg(platform::ui::Ui& ui);

  bool on_init_dialog() override;

  void ListProducts();
  void OnProductSelected();
  // The selected product; throws CTracedirException when none is selected.
  std::u16string GetSelectedProduct() const;
  void OnOpenFolder();
  void OnDeleteLogs();
  void OnSetCustomPath();
  void OnResetDefaultPath();

  // The exit code the program ends with when the dialog had to end it (missing
  // administrator rights); nothing after a normal close.
  std::optional<int> exit_code() const { return exit_code_; }
  // How a folder is opened in the file manager (tests put a stand-in here).
  std::function<int(const std::u16string&)> shell_open;

 private:
  // Runs a button's work; a CTracedirException it ends with becomes an error box.
  void guarded(void (CTracedirDlg::*handler)());
  int box(const std::string& text, UINT style);
  void endProcess(int code);
  void showProduct(const std::u16string& product);
  std::optional<int> exit_code_;
};

}  // namespace tracedir
