// CSelectLanguage: the language dialog (template 136). It lists the two
// languages in the words of the current one, and on OK saves the chosen text as
// "Language" in the settings file and makes it the main dialog's language.
// Cancel and the close box change nothing.
#pragma once
#include "platform/ui/dialog.h"

namespace nsSerimate {

class CSerimateDlg;

class CSelectLanguage : public platform::ui::Dialog {
 public:
  CSelectLanguage(platform::ui::Ui& ui, CSerimateDlg& main);
  bool on_init_dialog() override;
  void on_ok() override;

 private:
  CSerimateDlg& m_Main;
};

}  // namespace nsSerimate
