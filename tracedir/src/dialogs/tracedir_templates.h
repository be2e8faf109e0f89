// The dialog templates of the log folder tool and their control ids.
#pragma once
#include "platform/ui/dialog_template.h"

namespace tracedir {

inline constexpr char kProgramTitle[] = "Tracedir";

// The log folder dialog.
inline constexpr int kTracedirDialog = 102;
inline constexpr int kProductEdit = 1000;
inline constexpr int kProductList = 1001;
inline constexpr int kValuePathEdit = 1002;
inline constexpr int kFolderEdit = 1003;
inline constexpr int kResetDefaultButton = 1004;
inline constexpr int kSetCustomButton = 1005;
inline constexpr int kSidePicture = 1006;
inline constexpr int kOpenFolderButton = 1007;
inline constexpr int kDeleteLogsButton = 1009;
inline constexpr int kSideBitmap = 129;
inline constexpr int kOpenFolderBitmap = 134;
inline constexpr int kDialogIcon = 128;

// The old-log deletion dialog.
inline constexpr int kDeleteLogDialog = 135;
inline constexpr int kWarningIcon = 1008;
inline constexpr int kApplicationText = 1010;
inline constexpr int kLogPathText = 1011;
inline constexpr int kDatePicker = 1012;  // the date as "YYYY-MM-DD"
inline constexpr int kRecycleCheck = 1013;
inline constexpr int kAgeText = 1016;
inline constexpr int kDateSpin = 1017;
inline constexpr int kExtensionEdit = 1018;
inline constexpr int kSystemWarningIcon = 32515;

const platform::ui::TemplateSet& TracedirTemplates();

}  // namespace tracedir
