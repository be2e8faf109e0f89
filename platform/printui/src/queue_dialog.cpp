// The queue window (see queue_dialog.h). The list is read again every second,
// and rebuilt only when it changed, so a row the user selected stays selected.
#include "queue_dialog.h"

#include "platform/text.h"
#include "platform/winspool.h"
#include "printui_templates.h"

namespace printui {

namespace {
constexpr int kRefreshTimer = 1;
constexpr unsigned kRefreshMs = 1000;
// The values are the column positions, so they must follow the order of the insert_column calls.
enum Column { kDocument, kState, kOwner, kJobId };
}  // namespace

// Connects the controls to their handlers; nothing is read until on_init_dialog. The printer
// handle is kept but not closed here, so it must stay open as long as the dialog.
QueueDialog::QueueDialog(platform::ui::Ui& ui, HANDLE printer) : Dialog(ui, kQueueDialog), printer_(printer) {
  on(platform::ui::EventKind::SelChange, kJobList, [this] { UpdateButtons(); });
  on(platform::ui::EventKind::Click, kPauseJob, [this] { Control(JOB_CONTROL_PAUSE, "The job was not paused"); });
  on(platform::ui::EventKind::Click, kResumeJob, [this] { Control(JOB_CONTROL_RESUME, "The job was not resumed"); });
  on(platform::ui::EventKind::Click, kCancelJob, [this] { Control(JOB_CONTROL_DELETE, "The job was not cancelled"); });
  on(platform::ui::EventKind::Timer, kRefreshTimer, [this] { Refresh(); });
}

// The columns come first because Refresh fills cells in them.
bool QueueDialog::on_init_dialog() {
  insert_column(kJobList, kDocument, "Document");
  insert_column(kJobList, kState, "Status");
  insert_column(kJobList, kOwner, "Owner");
  insert_column(kJobList, kJobId, "Job");
  Refresh();
  set_timer(kRefreshTimer, kRefreshMs);
  return true;
}

// Relies on row i showing jobs_[i], which Refresh maintains. The pointer goes into jobs_ and is no
// longer valid once Refresh replaces the list.
const JobRow* QueueDialog::Selected() const {
  const int row = cur_sel(kJobList);
  return row >= 0 && row < static_cast<int>(jobs_.size()) ? &jobs_[row] : nullptr;
}

void QueueDialog::Refresh() {
  auto jobs = ReadJobs(printer_);
  // On failure the last known rows stay on show, and the next timer tick tries again.
  if (!jobs) {
    set_text(kQueueState, FailureText("The queue cannot be read"));
    return;
  }
  if (*jobs != jobs_) {
    // Must be taken before jobs_ is replaced, as Selected looks into the old list; 0 stands for no
    // selection.
    const DWORD selected = Selected() ? Selected()->id : 0;
    jobs_ = std::move(*jobs);
    delete_all_rows(kJobList);
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
      const JobRow& j = jobs_[i];
      const int row = insert_row(kJobList, static_cast<int>(i), j.document);
      set_item_text(kJobList, row, kState, j.state);
      set_item_text(kJobList, row, kOwner, j.owner);
      set_item_text(kJobList, row, kJobId, std::to_string(j.id));
      // The selection follows the job id and not the row: if job 7 is selected in row 2 and the
      // job in row 0 finishes, job 7 is selected again in row 1.
      if (j.id == selected) set_cur_sel(kJobList, row);
    }
  }
  // The printer's state and the jobs listed, also in the caption, where the
  // window list shows them.
  if (const auto facts = ReadPrinter(printer_)) {
    const std::string state = platform::format("%s, %u job(s)", facts->paused ? "Paused" : "Ready",
                                               static_cast<unsigned>(jobs_.size()));
    set_text(kQueueState, state);
    // The caption is set only when it differs, so an idle queue does not rewrite it every second.
    if (caption() != facts->name + " - " + state) set_caption(facts->name + " - " + state);
  }
  // Needed even if the selection is unchanged, since the selected job may have been paused or have
  // left the queue.
  UpdateButtons();
}

void QueueDialog::UpdateButtons() {
  const JobRow* job = Selected();
  enable(kPauseJob, job && !job->paused);
  enable(kResumeJob, job && job->paused);
  enable(kCancelJob, job != nullptr);
}

// Applies a command to the selected job; `what` opens the message if the spooler refuses.
void QueueDialog::Control(DWORD command, const char* what) {
  const JobRow* job = Selected();
  if (!job) return;
  // Level 0 with no job data changes none of the job's settings and just carries out the command.
  if (!platform::SetJobW(printer_, job->id, 0, nullptr, command))
    message_box(FailureText(platform::format("%s (job %u)", what, job->id)), caption(),
                platform::MB_OK | platform::MB_ICONERROR);
  // Shows the effect at once instead of at the next tick. It may replace jobs_, so `job` must not
  // be used after it.
  Refresh();
}

}  // namespace printui
