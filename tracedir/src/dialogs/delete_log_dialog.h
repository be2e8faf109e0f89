// The old-log deletion dialog: the user picks an age (a date) and a list of
// extensions; OK collects every matching file below the log folder, asks once and
// deletes them, into the recycle bin when ticked.
#pragma once
#include <string>

#include "log_age.h"
#include "platform/ui/dialog.h"

namespace tracedir {

class CDeleteLogDialog : public platform::ui::Dialog {
 public:
  // `product` and `folder` are shown; `folder` is the one cleaned.
  CDeleteLogDialog(platform::ui::Ui& ui, platform::ui::Dialog* owner, std::u16string product, std::u16string folder);

  bool on_init_dialog() override;
  void on_ok() override { OnDelete(); }

  void SetDate(const LogDate& date);
  const LogDate& date() const { return date_; }
  void UpdateAgeText(const LogDate& date);
  void OnSpinDelta(int delta);
  void OnDelete();

 private:
  void OnDateEdited();
  std::u16string product_;
  std::u16string folder_;
  LogDate date_;
  LogDate today_;
};

}  // namespace tracedir
