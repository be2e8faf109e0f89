// The published logger pointer (see service_log.h).
#include "log/service_log.h"

#include <atomic>

namespace profibus {

namespace {
// Holds the published logger in one atomic pointer; PbLog loads it once, so its null test and its
// call use the same pointer even if another thread changes it.
std::atomic<DmrServiceLogger*> g_logger{nullptr};
}

DmrServiceLogger* ServiceLogger() { return g_logger.load(); }
void SetServiceLogger(DmrServiceLogger* logger) { g_logger.store(logger); }

void PbLog(int level, const char* format, ...) {
  DmrServiceLogger* logger = g_logger.load();
  if (!logger) return;
  va_list args;
  va_start(args, format);
  logger->LogV(level, format, args);
  va_end(args);
}

}  // namespace profibus
