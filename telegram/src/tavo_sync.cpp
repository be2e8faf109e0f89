// The synchronisation wrappers: events, semaphores and the local time stamp.
#include "tavo_sync.h"

#include "platform/clock.h"
#include "tavo_error_log.h"

// Wraps the platform's events and semaphore and copies the local clock into a time stamp. Event
// calls turn a missing platform event into a log entry and a failure value, and the event's Wait
// reduces its outcome to 0 for signalled, 1 for timeout and -1 for failure. The semaphore takes
// several units one by one and undoes a partial take.
CTavoEvent::CTavoEvent(bool initialState) : CTavoEvent(initialState, false) {}

CTavoEvent::CTavoEvent(bool initialState, bool manualReset)
    : event_(std::make_unique<platform::Event>(manualReset, initialState)) {
  if (!event_) TavoLog("CTavoEvent::CTavoEvent(): CreateEvent() failed", __FILE__, __LINE__, false, 0,
                       TAVO_LOG_ERROR);
}

bool CTavoEvent::Post() {
  if (!event_) {
    TavoLog("CTavoEvent::Post(): SetEvent() failed", __FILE__, __LINE__, false, 0, TAVO_LOG_ERROR);
    return false;
  }
  event_->set();
  return true;
}

bool CTavoEvent::Reset() {
  if (!event_) {
    TavoLog("CTavoEvent::Reset(): ResetEvent() failed", __FILE__, __LINE__, false, 0, TAVO_LOG_ERROR);
    return false;
  }
  event_->reset();
  return true;
}

int CTavoEvent::Wait(DWORD ms) {
  // A missing event counts as a failed wait, so both share the log entry and the -1 below.
  DWORD rc = event_ ? event_->wait(ms) : WAIT_FAILED;
  if (rc == WAIT_OBJECT_0) return 0;
  if (rc == WAIT_TIMEOUT) return 1;
  TavoLog("CTavoEvent::Wait() WaitForSingleObject failed", __FILE__, __LINE__, false, 0, TAVO_LOG_ERROR);
  return -1;
}

CTavoSemaphore::CTavoSemaphore(LONG initialCount, LONG maximumCount, const char* /*name*/)
    : sem_(initialCount, maximumCount) {}

DWORD CTavoSemaphore::Wait(LONG units, DWORD ms) {
  // Asking for no units succeeds even on an invalid semaphore, because this test comes first.
  if (units <= 0) return WAIT_OBJECT_0;
  if (!sem_.valid()) return WAIT_FAILED;
  DWORD rc = WAIT_OBJECT_0;
  for (LONG taken = 0; taken < units; ++taken) {
    // The timeout applies to each unit: three units at 100 ms may wait almost 300 ms.
    rc = sem_.wait(ms);
    if (rc != WAIT_OBJECT_0) {
      // Give back what this call took, so a failed wait holds nothing.
      if (taken > 0) sem_.release(taken);
      return rc;
    }
  }
  return rc;
}

bool CTavoSemaphore::Release(LONG units, LONG* previousCount) {
  if (!sem_.valid()) return false;
  return sem_.release(units, previousCount);
}

void CTavoTime::GetLocalTime() {
  platform::SystemTime t = platform::local_time();
  year = t.year;
  month = t.month;
  day = t.day;
  hour = t.hour;
  minute = t.minute;
  second = t.second;
  millisecond = t.millisecond;
}
