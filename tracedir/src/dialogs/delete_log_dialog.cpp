// The old-log deletion dialog (see delete_log_dialog.h).
#include "dialogs/delete_log_dialog.h"

#include <algorithm>
#include <vector>

#include "dialogs/dialog_messages.h"
#include "dialogs/tracedir_templates.h"
#include "file_match.h"
#include "log_files.h"
#include "platform/text.h"

namespace tracedir {

namespace {

// Lets the user choose a day and a list of extensions, then finds and deletes the matching log
// files. Typed dates and spin steps both end in date_, which stays between the earliest log date
// and today_; the deletion reads date_, not the picker's text. The extensions and the recycle tick
// are read from their controls only when the deletion runs.
std::u16string_view trimmed(std::u16string_view text) {
  auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

CDeleteLogDialog::CDeleteLogDialog(platform::ui::Ui& ui, platform::ui::Dialog* owner, std::u16string product,
                                   std::u16string folder)
    : Dialog(ui, kDeleteLogDialog, owner), product_(std::move(product)), folder_(std::move(folder)) {
  on(platform::ui::EventKind::TextChange, kDatePicker, [this] { OnDateEdited(); });
  on(platform::ui::EventKind::UpDown, kDateSpin, [this](const platform::ui::Event& e) {
    OnSpinDelta(e.delta);
    return false;  // the date, not the spin's own position, carries the state
  });
}

bool CDeleteLogDialog::on_init_dialog() {
  set_image(kWarningIcon, kSystemWarningIcon);
  // Must come before SetDate, which clamps to today_ and counts the age from it. It is read once,
  // so a dialog left open past midnight keeps the day it was opened on.
  today_ = TodayLocal();
  SetDate(today_);
  set_check(kRecycleCheck, 1);
  set_text(kExtensionEdit, "zip;log;commlog");
  set_text(kApplicationText, narrow(product_));
  set_text(kLogPathText, narrow(folder_));
  return true;
}

void CDeleteLogDialog::UpdateAgeText(const LogDate& date) {
  set_text(kAgeText, narrow(AgeText(DaysBetween(date, today_))));
}

void CDeleteLogDialog::SetDate(const LogDate& date) {
  // The picker offers 1 January 1990 to today.
  date_ = std::clamp(date, kEarliestLogDate, today_);
  set_text(kDatePicker, narrow(FormatLogDate(date_)));
  UpdateAgeText(date_);
}

// Unlike SetDate, this does not write the accepted date back, so the field keeps the text as the
// user typed it.
void CDeleteLogDialog::OnDateEdited() {
  LogDate typed;
  if (!ParseLogDate(platform::cp1252_to_utf16(text(kDatePicker)), &typed) || typed < kEarliestLogDate || typed > today_)
    return;  // the picker keeps its last valid date
  date_ = typed;
  UpdateAgeText(date_);
}

// A positive delta goes back in time: 1 turns 10 March into 9 March. SetDate stops the steps at
// both ends of the range.
void CDeleteLogDialog::OnSpinDelta(int delta) { SetDate(AddDays(date_, -delta)); }

void CDeleteLogDialog::OnDelete() {
  std::u16string extensionsText(trimmed(platform::cp1252_to_utf16(text(kExtensionEdit))));
  std::vector<std::u16string> extensions = FileUtils::ParseExtensionList(extensionsText);
  std::vector<std::u16string> paths;
  // The limit passed is the midnight that ends the chosen day: for 10 March, 00:00 on 11 March.
  // With today chosen there is no date test, and the extensions alone decide.
  if (date_ < today_) {
    CollectFiles(folder_, paths, FileUtils::CFileMatchDateAndExtension(LocalMidnight(AddDays(date_, 1)), extensions));
  } else {
    CollectFiles(folder_, paths, FileUtils::CFileMatchExtension(extensions));
  }
  if (paths.empty()) {
    message_box("no files found!", kProgramTitle, MB_OK | MB_ICONINFORMATION);
    return;
  }
  bool one = paths.size() == 1;
  std::string question = std::to_string(paths.size()) + (one ? " file" : " files") + " found in logpath \"" +
                         narrow(folder_) + "\".\nDelete " + (one ? "it" : "them") + " now?";
  // Any answer but Yes returns before end_dialog, so the dialog stays open with its settings, as
  // it does when no files are found.
  if (message_box(question, kProgramTitle, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  std::vector<std::u16string> failed = DeleteFiles(paths, check(kRecycleCheck) == 1);
  if (!failed.empty()) {
    std::string text = "The following files could not be deleted:\n";
    for (const auto& path : failed) text += "\n" + narrow(path);
    message_box(text, kProgramTitle, MB_OK | MB_ICONERROR);
  }
  // The dialog also closes after a partial failure, once the files left over have been listed.
  end_dialog(platform::ui::IDOK_BUTTON);
}

}  // namespace tracedir
