// CTavoStartupHelp: the help dialog (template 137), fixed instructions for
// bringing a Lumo printer and a Mirex labelling machine into the serial set-up
// interface, in German or English by the main dialog's language. For any other
// language the caption and the list stay empty.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace nsSerimate {

class CSerimateDlg;

// The help lines of a language (empty for one that is neither German nor English).
std::vector<std::string> HelpLines(const std::string& language);

class CTavoStartupHelp : public platform::ui::Dialog {
 public:
  CTavoStartupHelp(platform::ui::Ui& ui, CSerimateDlg& main);
  bool on_init_dialog() override;

 private:
  CSerimateDlg& m_Main;
};

}  // namespace nsSerimate
