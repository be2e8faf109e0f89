// The four prompt dialogs as templates on the dialog layer, with the pictures and
// icons they show: error with one button (116), error with retry (122), warning
// with retry (123) and warning with retry and the printer's operating mode (118).
// Sizes in dialog units; the texts in the templates are placeholders the prompt
// replaces before it shows.
#pragma once
#include "platform/ui/dialog_template.h"

namespace prompt_control {
inline constexpr int kRetry = 4;          // Retry (the default button)
inline constexpr int kCancel = 2;         // Cancel; the one button of dialog 116
inline constexpr int kMessage = 1004;     // the message
inline constexpr int kPicture = 1005;     // the printer picture
inline constexpr int kIcon = 1006;        // the error or warning icon
inline constexpr int kLine = 1007;        // the etched line above the buttons
inline constexpr int kModeGroup = 1008;   // dialog 118: the operating-mode group
inline constexpr int kModeLine = 1009;    // dialog 118: the line under the mode picture
inline constexpr int kModePicture = 1010; // dialog 118: the operating-mode picture
}  // namespace prompt_control

// Icon numbers.
inline constexpr int kErrorIcon = 108;
inline constexpr int kWarningIcon = 115;

// The templates and their images (built once; the dialogs of every port share them).
const platform::ui::TemplateSet& promptTemplates();
