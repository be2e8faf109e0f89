// The card service's one process-wide logger, and the logging call every part of
// the service uses. Nothing is logged while no logger is published.
#pragma once
#include "log/dmr_logger.h"

namespace profibus {

DmrServiceLogger* ServiceLogger();
// Publishes `logger` (the service host owns it; nullptr withdraws it).
void SetServiceLogger(DmrServiceLogger* logger);

// Log(level, ...) on the published logger; nothing when there is none.
void PbLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace profibus
