// A printer's queue: its jobs with their state, kept up to date while the window
// is open, and the user's pause, resume and cancel of the selected job.
#pragma once
#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "spooler_access.h"

namespace printui {

class QueueDialog : public platform::ui::Dialog {
 public:
  // `printer` must stay open for the dialog's life (use access).
  QueueDialog(platform::ui::Ui& ui, HANDLE printer);
  bool on_init_dialog() override;
  // Reads the queue again and shows what changed.
  void Refresh();

 private:
  void Control(DWORD command, const char* what);
  void UpdateButtons();
  const JobRow* Selected() const;

  HANDLE printer_;
  std::vector<JobRow> jobs_;
};

}  // namespace printui
