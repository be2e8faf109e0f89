// The logging dialog's template number, control ids and language text numbers.
#pragma once
#include "platform/ui/button_images.h"

// Names the logging dialog's template and controls by number, so that the template which places
// the controls and the code which works with them mean the same ones. The ids must stay distinct
// within the dialog.
inline constexpr int IDD_LOGGING = 2029;

inline constexpr int IDC_LOG_SERVER_GROUP = 5091;
inline constexpr int IDC_LOG_SERVER_ON = 5092;
inline constexpr int IDC_LOG_SERVER_DAYS_LABEL = 5093;
inline constexpr int IDC_LOG_SERVER_DAYS = 5094;
inline constexpr int IDC_LOG_SERVER_LEVEL_LABEL = 5104;
inline constexpr int IDC_LOG_SERVER_LEVEL = 5106;
// The ids of the two servers do not lie at one fixed distance: the groups are 5091 and 5095, but
// the level lists are 5106 and 5107. No id can therefore be reckoned from the other server's.
inline constexpr int IDC_LOG_SERVER58_GROUP = 5095;
inline constexpr int IDC_LOG_SERVER58_ON = 5096;
inline constexpr int IDC_LOG_SERVER58_DAYS_LABEL = 5097;
inline constexpr int IDC_LOG_SERVER58_DAYS = 5098;
inline constexpr int IDC_LOG_SERVER58_LEVEL_LABEL = 5105;
inline constexpr int IDC_LOG_SERVER58_LEVEL = 5107;
inline constexpr int IDC_LOG_FILES = 5099;
inline constexpr int IDC_LOG_DELETE_ALL = 5100;
inline constexpr int IDC_LOG_DELETE_SELECTED = 5101;
inline constexpr int IDC_LOG_COPY_ALL = 5102;
inline constexpr int IDC_LOG_COPY_SELECTED = 5103;
inline constexpr int IDC_LOG_JOBS_GROUP = 5108;
inline constexpr int IDC_LOG_JOB_DIALOG = 5109;
inline constexpr int IDC_LOG_JOB_STATISTICS = 5110;
inline constexpr int IDC_LOG_JOB_NO_SIZE_WARNING = 5111;
inline constexpr int IDC_LOG_REFRESH = 5112;
inline constexpr int IDC_LOG_JOB_RESUME = 5114;
inline constexpr int IDC_LOG_EXTENDED = 5130;
inline constexpr int IDC_LOG_ANALYZE = 5131;
// These two follow the standard OK and Cancel ids 1 and 2 and must not fall on them.
inline constexpr int IDC_LOG_ORV_INFO = 3;
inline constexpr int IDC_LOG_LABEL_INFO = 4;

// The system's bitmaps on the refresh and analyse buttons.
using platform::ui::OBM_CHECK;
using platform::ui::OBM_SIZE;
