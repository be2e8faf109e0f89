/*
 * Offers two languages and hands the picked text to the main dialog, first to be saved, then to
 * take effect. The stored value is the list text itself, and HelpLines compares against these same
 * four words, so a changed word must change there too.
 */
#include "dialogs/language_dlg.h"

#include "dialogs/resources.h"
#include "dialogs/serimate_dlg.h"

namespace nsSerimate {

using namespace res;

CSelectLanguage::CSelectLanguage(platform::ui::Ui& ui, CSerimateDlg& main)
    : Dialog(ui, IDD_SELECT_LANGUAGE, &main), m_Main(main) {}

bool CSelectLanguage::on_init_dialog() {
  reset_content(IDC_LANGUAGE_LIST);
  const bool german = m_Main.IsGerman();
  if (german) {
    add_string(IDC_LANGUAGE_LIST, "deutsch");
    add_string(IDC_LANGUAGE_LIST, "englisch");
    set_cur_sel(IDC_LANGUAGE_LIST, find_exact(IDC_LANGUAGE_LIST, "deutsch"));
  } else {
    add_string(IDC_LANGUAGE_LIST, "german");
    add_string(IDC_LANGUAGE_LIST, "english");
    // Any language that is not German preselects "english".
    set_cur_sel(IDC_LANGUAGE_LIST, find_exact(IDC_LANGUAGE_LIST, "english"));
  }
  set_caption(Text(german ? 105 : 104));
  set_text(platform::ui::IDOK_BUTTON, Text(german ? 106 : 107));
  set_text(platform::ui::IDCANCEL_BUTTON, Text(german ? 108 : 109));
  set_focus(IDC_LANGUAGE_LIST);
  // False tells the dialog code that the focus was already set here, as is usual for Windows
  // dialogs.
  return false;
}

void CSelectLanguage::on_ok() {
  const int index = cur_sel(IDC_LANGUAGE_LIST);
  if (index >= 0) {
    const std::string language = item_text(IDC_LANGUAGE_LIST, index);
    m_Main.SetLanguageToFile(language);
    m_Main.SetCurrentLanguage(language);
  }
  end_dialog(platform::ui::IDOK_BUTTON);
}

}  // namespace nsSerimate
