// The printer dialogs' templates and the ids of their controls.
#pragma once
#include "platform/ui/dialog_template.h"

namespace printui {

inline constexpr int kQueueDialog = 100;
inline constexpr int kPropertiesDialog = 101;
inline constexpr int kAddPrinterDialog = 102;

// The queue.
inline constexpr int kJobList = 1001;
inline constexpr int kPauseJob = 1002;
inline constexpr int kResumeJob = 1003;
inline constexpr int kCancelJob = 1004;
inline constexpr int kQueueState = 1005;
// The properties.
inline constexpr int kPrinterName = 1101;
inline constexpr int kDriverName = 1102;
inline constexpr int kPortName = 1103;
inline constexpr int kFormList = 1104;
// Adding a printer.
inline constexpr int kNewPrinterName = 1201;
inline constexpr int kPortChoice = 1202;
inline constexpr int kDriverChoice = 1203;

const platform::ui::TemplateSet& Templates();

}  // namespace printui
