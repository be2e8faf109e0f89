// The log folder dialog (see tracedir_dlg.h). Texts are the dialog's own; paths and
// product names are wide text, shown in the dialog's 8-bit (Windows-1252) form.
#include "dialogs/tracedir_dlg.h"

#include <vector>

#include "dialogs/delete_log_dialog.h"
#include "dialogs/dialog_messages.h"
#include "dialogs/shell_open.h"
#include "dialogs/tracedir_exception.h"
#include "dialogs/tracedir_templates.h"
#include "log_folders.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tracedir_registry.h"

namespace tracedir {

namespace {

// Shows the registered products in a list and lets an administrator view, open, clean out or
// re-point the log folder of the selected one. ListProducts fills the list with the value names of
// one registry key; selecting a name runs OnProductSelected and showProduct, which put the value's
// data into the edits. The button handlers take the product from the list, and opening, deleting
// and browsing take the folder from kFolderEdit, so these controls are the shared state. Handlers
// run inside guarded, which turns a CTracedirException into an error box. After re-registering,
// the list is reloaded and the product selected again.
std::u16string wide(std::string_view text) { return platform::cp1252_to_utf16(text); }

const std::string kKeyText = narrow(kTracedirKeyText);

// Closes the key on every return path of the function that opened it; a null key is skipped. It
// must not be copied, since both copies would close the same handle.
struct KeyCloser {
  HKEY key = nullptr;
  ~KeyCloser() {
    if (key) platform::reg_close_key(key);
  }
};

}  // namespace

// The lambda is needed because ShellOpenFolder takes a second, defaulted parameter, and default
// arguments are lost when a function is stored in a std::function. The handlers below capture
// this, so the dialog has to stay at one address.
CTracedirDlg::CTracedirDlg(platform::ui::Ui& ui) : Dialog(ui, kTracedirDialog), shell_open([](const std::u16string& folder) { return ShellOpenFolder(folder); }) {
  using platform::ui::EventKind;
  // Runs without the guard: this path reports its failures in boxes of its own instead of
  // throwing.
  on(EventKind::SelChange, kProductList, [this] { OnProductSelected(); });
  on(EventKind::Click, kOpenFolderButton, [this] { guarded(&CTracedirDlg::OnOpenFolder); });
  on(EventKind::Click, kDeleteLogsButton, [this] { guarded(&CTracedirDlg::OnDeleteLogs); });
  on(EventKind::Click, kSetCustomButton, [this] { guarded(&CTracedirDlg::OnSetCustomPath); });
  on(EventKind::Click, kResetDefaultButton, [this] { guarded(&CTracedirDlg::OnResetDefaultPath); });
}

int CTracedirDlg::box(const std::string& text, UINT style) { return message_box(text, kProgramTitle, style); }

// Does not stop the program itself: it stores the code for exit_code() and closes the dialog as
// cancelled. Control comes back here, so callers return straight afterwards.
void CTracedirDlg::endProcess(int code) {
  exit_code_ = code;
  end_dialog(platform::ui::IDCANCEL_BUTTON);
}

// A handler stops at the step that throws, and steps it has already finished are not undone. Other
// exception types pass through.
void CTracedirDlg::guarded(void (CTracedirDlg::*handler)()) {
  try {
    (this->*handler)();
  } catch (const CTracedirException& e) {
    box(e.message(), MB_OK | MB_ICONERROR);
  }
}

bool CTracedirDlg::on_init_dialog() {
  if (!platform::registry_admin()) {
    box("This application can only be used with administrative rights. If you are not a member of the "
        "administrators group you will not be able to start it.",
        MB_OK | MB_ICONERROR);
    endProcess(1);
    return true;
  }
  set_image(kSidePicture, kSideBitmap);
  set_image(kOpenFolderButton, kOpenFolderBitmap);
  ListProducts();
  return true;
}

// Empties the list first, so a reload adds no duplicates and each early return leaves it empty.
void CTracedirDlg::ListProducts() {
  reset_content(kProductList);
  KeyCloser key;
  // Full access is asked for although this function only reads, so an account that lacks write
  // rights is turned away on loading and not halfway through a later change.
  LONG result = platform::reg_open_key(HKEY_LOCAL_MACHINE, std::u16string_view(kTracedirKey), KEY_ALL_ACCESS, &key.key);
  if (result == static_cast<LONG>(ERROR_ACCESS_DENIED)) {
    box("This application can only be used with administrative rights, therefore you have to run it with such "
        "rights and not with any restricitions.",
        MB_OK | MB_ICONERROR);
    endProcess(1);
    return;
  }
  // Unlike denied access, a key that cannot be opened for another reason leaves the dialog open
  // with an empty list.
  if (result != ERROR_SUCCESS) {
    box("The registry key '" + kKeyText + "' could not be found.\nCould it be, that no Orvanta products are installed at all?",
        MB_OK | MB_ICONWARNING);
    return;
  }
  DWORD values = 0;
  platform::reg_query_info_key(key.key, nullptr, &values);
  if (values == 0) {
    box("No values found in the registry for '" + kKeyText + "'.\nCould it be, that no Orvanta products are installed at all?",
        MB_OK | MB_ICONERROR);
    return;
  }
  platform::RegValueW value;
  for (DWORD index = 0; platform::reg_enum_value(key.key, index, &value) == ERROR_SUCCESS; ++index) {
    // A key's default value has an empty name and stands for no product. It still counts above, so
    // a key holding nothing else gives an empty list without a message.
    if (!value.name.empty()) add_string(kProductList, narrow(value.name));
  }
}

void CTracedirDlg::showProduct(const std::u16string& product) {
  KeyCloser key;
  if (platform::reg_open_key(HKEY_LOCAL_MACHINE, std::u16string_view(kTracedirKey), KEY_READ, &key.key) != ERROR_SUCCESS) {
    box("Could not open key '" + kKeyText + "' in registry.", MB_OK | MB_ICONERROR);
    return;
  }
  const std::string readError = "An error occured when trying to read the log path for the requested product from the registry.";
  DWORD type = 0, size = 0;
  // The first query passes no buffer and only fetches the type and the size in bytes; the second
  // one reads the data.
  if (platform::reg_query_value(key.key, std::u16string_view(product), &type, nullptr, &size) != ERROR_SUCCESS) {
    box(readError + "\nThe requested product could not be found.", MB_OK | MB_ICONERROR);
    return;
  }
  if (type != REG_SZ) {
    box(readError + "\nThe found value seems to be no string / path.", MB_OK | MB_ICONERROR);
    return;
  }
  // As many characters as the value has bytes, plus one, all zero: the text ends
  // at its first NUL whatever the stored size.
  std::vector<char16_t> buffer(size + 1, u'\0');
  // The size is passed in bytes, not characters. For "C:\Logs" stored with its NUL, size is 16,
  // the buffer has 17 characters and 34 bytes are offered; the text fills 8 characters and 9 zeros
  // follow.
  DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
  if (platform::reg_query_value(key.key, std::u16string_view(product), &type, reinterpret_cast<BYTE*>(buffer.data()),
                                &bytes) != ERROR_SUCCESS) {
    box(readError, MB_OK | MB_ICONERROR);
    return;
  }
  set_text(kProductEdit, narrow(product));
  set_text(kValuePathEdit, kKeyText + "\\" + narrow(product));
  set_text(kFolderEdit, narrow(std::u16string(buffer.data())));
}

void CTracedirDlg::OnProductSelected() {
  int selected = cur_sel(kProductList);
  if (selected < 0) return;
  // Looks the product up by its text, because the list is sorted and its index says nothing about
  // the order in the registry.
  showProduct(wide(item_text(kProductList, selected)));
}

std::u16string CTracedirDlg::GetSelectedProduct() const {
  int selected = cur_sel(kProductList);
  if (selected < 0) throw CTracedirException("You have to select a product from the list before using this button.");
  return wide(item_text(kProductList, selected));
}

void CTracedirDlg::OnOpenFolder() {
  // Called only for its exception when nothing is selected; the name itself is not needed.
  GetSelectedProduct();
  std::u16string folder = wide(text(kFolderEdit));
  if (folder.empty()) return;
  int answer = shell_open(folder);
  // With the values in shell_open.h, 3 and 31 end in the error box, while 42 returns quietly.
  if (answer <= 32) throw CTracedirException(ShellOpenErrorText(answer));
}

void CTracedirDlg::OnDeleteLogs() {
  std::u16string product = GetSelectedProduct();
  std::u16string folder = wide(text(kFolderEdit));
  if (!IsFolder(folder)) throw CTracedirException("Path not found!\n\n\"" + narrow(folder) + "\"");
  CDeleteLogDialog(ui(), this, product, folder).do_modal();
}

// The registry is written last, after the folder, its access rights and the shortcut are in place.
// A failure before that leaves the product registered where it was, though a folder or link
// already made remains.
void CTracedirDlg::OnSetCustomPath() {
  std::u16string product = GetSelectedProduct();
  std::u16string current = wide(text(kFolderEdit));
  auto chosen = browse_for_folder("Please select a directory for the log files:", narrow(current));
  // No value means that no folder was chosen; nothing has been changed yet.
  if (!chosen) return;
  std::u16string folder = MachineFolderPath(wide(*chosen));
  std::string shown = folder.empty() ? *chosen : narrow(folder);
  if (box("Do you really want to reset the log path of the product '" + narrow(product) + "' to the custom log path '" +
              shown + "'?",
          MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  if (!CreateFolder(folder))
    throw CTracedirException("An Error has occured while creating the default folder '" + shown + "'.");
  if (!GrantEveryoneFullAccess(folder))
    throw CTracedirException("An Error has occured while granting full access to UserGroup 'Everyone' for folder '" +
                             shown + "'.");
  // Leaves a link in the default folder that leads to the custom one; OnResetDefaultPath deletes
  // the same Log.lnk.
  if (!CreateFolderShortcut(DefaultLogFolder(product) + u"\\Log.lnk", folder))
    throw CTracedirException("An Error occured while creating a link in the default log folder to the new custom log folder.");
  if (!RegisterProductFolder(product, folder, true))
    throw CTracedirException("An Error occured while registering the product '" + narrow(product) + "'.");
  ListProducts();
  box("'" + shown + "' successfully set as custom path for product '" + narrow(product) + "'.", MB_OK | MB_ICONINFORMATION);
  for (int id : {kProductEdit, kValuePathEdit, kFolderEdit}) set_text(id, "");
  // Reloading dropped the selection, so the product is found again by name. The direct call below
  // then refills the edits from the registry, showing what was really stored; with no selection it
  // returns and they stay blank.
  set_cur_sel(kProductList, find_exact(kProductList, narrow(product)));
  OnProductSelected();
}

// Reports its own failures with boxes and returns; only a missing selection reaches the guard as
// an exception.
void CTracedirDlg::OnResetDefaultPath() {
  std::u16string product = GetSelectedProduct();
  std::u16string folder = DefaultLogFolder(product);
  std::string shown = narrow(folder);
  if (box("Do you really want to reset the log path of the product '" + narrow(product) + "' to the default log path '" +
              shown + "'?",
          MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  if (!EnsureFolder(folder)) {
    box("An Error has occured while creating the default folder '" + shown + "'.", MB_OK | MB_ICONERROR);
    return;
  }
  if (!GrantEveryoneFullAccess(folder)) {
    box("An Error has occured while granting full access to UserGroup 'Everyone' for folder '" + shown + "'.",
        MB_OK | MB_ICONERROR);
    return;
  }
  if (!RegisterProductFolder(product, folder, true)) {
    box("An Error has occured while registering the product '" + narrow(product) + "'.", MB_OK | MB_ICONERROR);
    return;
  }
  // Removed only once the default folder is registered, so a failed reset keeps the link to the
  // custom folder. The result is ignored, as there may be no link to delete.
  platform::delete_file(folder + u"\\Log.lnk");
  ListProducts();
  box("'" + shown + "' successfully set as default path for product '" + narrow(product) + "'.", MB_OK | MB_ICONINFORMATION);
  for (int id : {kProductEdit, kValuePathEdit, kFolderEdit}) set_text(id, "");
  set_cur_sel(kProductList, find_exact(kProductList, narrow(product)));
  OnProductSelected();
}

}  // namespace tracedir
