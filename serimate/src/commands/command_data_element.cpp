/*
 * Holds the two texts of a queued command behind one lock per element, and tears down a queue of
 * such elements. The constructor stores its texts through the setters and the destructor ends in
 * Delete, so all of them pass through the same lock. DeleteCommandQueue disposes of a queue that
 * may still hold commands and leaves the caller's pointer null.
 */
#include "commands/command_data_element.h"

#include <mutex>

#include "kelv/log/debuglogger.h"

namespace nsSerimate {

CCommandDataElement::CCommandDataElement(const TCHAR* command, const TCHAR* parameter, std::uint8_t direction)
    : m_pCriticalSection(std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"CommandDataElement")),
      m_Direction(direction) {
  // Without a command the parameter is dropped too, so both text pointers stay null.
  if (!command) return;
  SetParam1(command);
  SetParam2(parameter);
}

CCommandDataElement::~CCommandDataElement() { Delete(); }

void CCommandDataElement::SetParam1(const TCHAR* text) {
  std::lock_guard lock(*m_pCriticalSection);
  if (text) m_Param1 = text;
}

void CCommandDataElement::SetParam2(const TCHAR* text) {
  std::lock_guard lock(*m_pCriticalSection);
  if (text) m_Param2 = text;
}

int CCommandDataElement::GetParam1Length() {
  std::lock_guard lock(*m_pCriticalSection);
  // An absent text and an empty one both give 0; only the pointer getter tells them apart.
  return m_Param1 ? int(m_Param1->size()) : 0;
}

int CCommandDataElement::GetParam2Length() {
  std::lock_guard lock(*m_pCriticalSection);
  return m_Param2 ? int(m_Param2->size()) : 0;
}

void CCommandDataElement::Delete() {
  std::lock_guard lock(*m_pCriticalSection);
  m_Param1.reset();
  m_Param2.reset();
}

void DeleteCommandQueue(std::unique_ptr<nsKelvUtilities::CKelvPendQueue>& queue, const TCHAR* function) {
  if (!queue) return;
  // Dequeue passes ownership to this function, so the record is deleted here, after its text has
  // been logged.
  if (auto* first = static_cast<CCommandDataElement*>(queue->Dequeue())) {
    nsKelvUtilities::CDebugLogger::GetInstance()->Print(nsKelvUtilities::KELV_LEVEL_DEBUG, function,
                                                        u"Deleting queue record: >%s<",
                                                        first->GetParam1Ptr() ? first->GetParam1Ptr() : u"");
    delete first;
  }
  queue.reset();  // the queue deletes and counts what is left
}

}  // namespace nsSerimate
