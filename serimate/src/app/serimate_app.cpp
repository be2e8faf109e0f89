/*
 * The dialog is a local object, so its destructor has finished before InitInstance returns.
 */
#include "app/serimate_app.h"

namespace nsSerimate {

bool CSerimateApp::InitInstance() {
  CSerimateDlg dialog(m_Ui, m_MakeDevice, m_ModulePath);
  dialog.do_modal();
  return false;
}

}  // namespace nsSerimate
