// The label manager: reading the printer's forms, the in-memory changes, and the
// write back to the spooler.
#include "forms/label_mgr.h"

#include <vector>

#include "platform/errors.h"
#include "platform/notifier.h"
#include "platform/sysinfo.h"
#include "platform/text.h"
#include "platform/winspool.h"
#include "printers/printer_handle.h"
#include "trimpanel_shared/security_mgr.h"

namespace {

// The printer's forms at level 1 into `storage`; false when none can be read.
bool readForms(HANDLE h, std::vector<std::max_align_t>* storage, DWORD* count) {
  DWORD needed = 0;
  *count = 0;
  // Called without a buffer only to learn the size; a size of 0 covers both a failed call and an
  // empty list.
  platform::EnumFormsW(h, 1, nullptr, 0, &needed, count);
  if (needed == 0) return false;
  storage->assign((needed + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), {});
  return platform::EnumFormsW(h, 1, reinterpret_cast<LPBYTE>(storage->data()), needed, &needed, count) != FALSE;
}

bool ntFiveOrLater() {
  const platform::OsVersion v = platform::os_version();
  // Version 5.0 gives 5 * 100 + 0 = 500, the lowest value accepted.
  return v.platform_id == 2 && v.major * 100 + v.minor >= 500;
}

}  // namespace

bool ClumoLabelMgr::IsValidLabelSize(DWORD width, DWORD height) {
  return width >= kLabelMinWidth && width <= kLabelMaxWidth && height >= kLabelMinHeight && height <= kLabelMaxHeight;
}

bool ClumoLabelMgr::IsLabelForm(const FORM_INFO_1W& form) {
  // Flags must equal one of these values exactly, so built-in forms never become labels.
  if (form.Flags != FORM_USER && form.Flags != FORM_PRINTER) return false;
  const RECTL& a = form.ImageableArea;
  // Only a form whose printable area is the whole sheet counts as a label.
  if (a.left != 0 || a.top != 0 || a.right != form.Size.cx || a.bottom != form.Size.cy) return false;
  // Tested before the casts, because -1 would turn into 4294967295 as a DWORD.
  if (form.Size.cx < 0 || form.Size.cy < 0) return false;
  return IsValidLabelSize(static_cast<DWORD>(form.Size.cx), static_cast<DWORD>(form.Size.cy));
}

void ClumoLabelMgr::ReadLabelsFromSystem() {
  PrinterHandle h;
  if (!h.open(m_strPrinterName.c_str(), PRINTER_ACCESS_USE)) return;
  std::vector<std::max_align_t> storage;
  DWORD count = 0;
  if (!readForms(h.get(), &storage, &count)) return;
  // Cleared only after the forms were read, so a failed read keeps the earlier labels. This also
  // drops unsaved changes and pending deletions.
  RemoveAllLabels();
  const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(storage.data());
  for (DWORD i = 0; i < count; ++i) {
    const std::string name = forms[i].pName ? platform::utf16_to_cp1252(forms[i].pName) : std::string();
    // Counts every form, label or not, so the number stays the position in the spooler's list: the
    // third form is 3 even if the first two are not labels.
    const int number = static_cast<int>(i) + 1;
    if (IsLabelForm(forms[i])) {
      AddLabel(std::make_unique<ClumoLabel>(name, static_cast<DWORD>(forms[i].Size.cx),
                                            static_cast<DWORD>(forms[i].Size.cy), forms[i].Flags, number));
    } else {
      others_.emplace(name, number);
    }
  }
}

void ClumoLabelMgr::WriteLabelsToSystem() {
  PrinterHandle h;
  if (!h.open(m_strPrinterName.c_str(), PRINTER_ALL_ACCESS)) {
    ShowErrorBox(platform::format("WriteLabelsToSystem(): OpenPrinter(%s) failed: ", m_strPrinterName.c_str()),
                 platform::last_error());
    return;
  }
  for (const auto& [key, label] : labels_) {
    // A local copy, since the form needs a writable name pointer that stays valid through both
    // SetFormW and AddFormW.
    std::u16string name = platform::cp1252_to_utf16(label->m_strName);
    FORM_INFO_1W form{};
    form.Flags = FORM_BUILTIN;  // what the spooler stores is its own matter
    form.pName = name.data();
    form.Size = {static_cast<LONG>(label->m_nWidth), static_cast<LONG>(label->m_nHeight)};
    form.ImageableArea = {0, 0, static_cast<LONG>(label->m_nWidth), static_cast<LONG>(label->m_nHeight)};
    // Changing an existing form is tried first; adding follows only when that fails.
    if (platform::SetFormW(h.get(), name.c_str(), 1, reinterpret_cast<LPBYTE>(&form))) continue;
    const DWORD setError = platform::last_error();
    // Adding is tried after ERROR_INVALID_PARAMETER on any system, and after any other error only
    // from version 5.0 on.
    if (setError != ERROR_INVALID_PARAMETER && !ntFiveOrLater()) continue;
    if (platform::AddFormW(h.get(), 1, reinterpret_cast<LPBYTE>(&form))) continue;
    const DWORD addError = platform::last_error();
    // A form that already exists is passed over without a message; other errors are shown and the
    // loop goes on.
    if (addError != ERROR_FILE_EXISTS) {
      ShowErrorBox(platform::format("WriteLabelsToSystem(): AddForm(%s) failed: ", label->m_strName.c_str()), addError);
    }
  }
  // Pending deletions reach the spooler only at access level 2; at other levels they stay in the
  // list.
  if (security_.m_nLevel == 2) {
    for (const auto& [name, zero] : deletion_) {
      platform::DeleteFormW(h.get(), platform::cp1252_to_utf16(name).c_str());
    }
  }
}

void ClumoLabelMgr::AddLabel(std::unique_ptr<ClumoLabel> label) {
  // Copied because the label is moved away before the name is used again.
  const std::string name = label->m_strName;
  labels_.emplace(name, std::move(label));  // an entered name keeps its label
  // A name that is in use again must not be deleted at the next write.
  deletion_.erase(name);
}

void ClumoLabelMgr::DeleteLabel(const std::string& name) {
  auto it = labels_.find(name);
  if (it == labels_.end()) return;
  labels_.erase(it);
  deletion_.emplace(name, 0);
}

void ClumoLabelMgr::RenameLabel(const std::string& old_name) {
  auto it = labels_.find(old_name);
  // The caller changes the label's m_strName first and then passes the old name, under which the
  // label is still entered. An unchanged name leaves everything as it is.
  if (it == labels_.end() || it->second->m_strName == old_name) return;
  std::unique_ptr<ClumoLabel> label = std::move(it->second);
  labels_.erase(it);
  // The spooler still knows the form by its old name, so that one is queued for deletion.
  deletion_.emplace(old_name, 0);
  const std::string name = label->m_strName;
  labels_.erase(name);  // a label entered under the new name goes
  labels_.emplace(name, std::move(label));
  // Renaming A to B and back queues A, then B, and here takes A out again, so only B is deleted.
  deletion_.erase(name);
}

ClumoLabel* ClumoLabelMgr::FindLabel(const std::string& name) const {
  auto it = labels_.find(name);
  // The manager keeps ownership; the pointer is valid only until the label is deleted, replaced or
  // cleared.
  return it == labels_.end() ? nullptr : it->second.get();
}

bool ClumoLabelMgr::FormExists(const std::string& name) const {
  // Covers forms that are not labels too, so a name taken by a built-in form is also found.
  return labels_.count(name) != 0 || others_.count(name) != 0;
}

// The general pages pass the form number and name of a printer's page settings:
// a label of that number gives its name; else a label of that name (ignoring case)
// gives its number; else another form of that number gives its name; else "???".
void ClumoLabelMgr::GetFormName(std::string& name, int& number) const {
  // The number is tried before the name, so when both match different labels, the number wins and
  // the name is overwritten.
  for (const auto& [key, label] : labels_) {
    if (label->m_nNumber == number) {
      name = label->m_strName;
      return;
    }
  }
  for (const auto& [key, label] : labels_) {
    if (platform::equals_nocase(label->m_strName, name)) {
      number = label->m_nNumber;
      return;
    }
  }
  for (const auto& [formName, formNumber] : others_) {
    if (formNumber == number) {
      name = formName;
      return;
    }
  }
  name = kUnknownFormName;
}

void ClumoLabelMgr::RemoveAllLabels() {
  labels_.clear();
  deletion_.clear();
  others_.clear();
}

bool ClumoLabelMgr::CanOpenPrinter() const {
  PrinterHandle h;
  return h.open(m_strPrinterName.c_str(), PRINTER_ACCESS_USE);
}

void ShowErrorBox(const std::string& text, DWORD number) {
  platform::notifier().message_box("Error", platform::format("%s %d", text.c_str(), static_cast<int>(number)),
                                   platform::MB_OK | platform::MB_ICONERROR);
}
