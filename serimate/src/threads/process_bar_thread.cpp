/*
 * Relays progress commands on a low-priority thread. Run takes an element from the progress-bar
 * queue, compares its command with the three that the dialog shows, and SendGuiEvent puts the very
 * same element on the controller queue, now marked for the dialog. Elements are passed on rather
 * than copied, so after each step exactly one thread may touch them. Both queues are reached
 * through TransferData and belong to the controller classes, which must keep them until this
 * thread has stopped.
 */
#include "threads/process_bar_thread.h"

#include <mutex>

#include "commands/command_routes.h"
#include "kelv/kelv_operation.h"

namespace nsSerimate {

using nsKelvUtilities::KELV_LEVEL_DEBUG;
using nsKelvUtilities::KELV_LEVEL_ERROR;
using nsKelvUtilities::KELV_LEVEL_TRACE;

CProcessBarThread::CProcessBarThread(const TCHAR* name)
    : CThread(name), m_pLock(std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"ProcessBarThread")) {}

CProcessBarThread::~CProcessBarThread() {
  Stop(INFINITE);  // Run uses this object's members: end it before they go
  m_pLogger->Print(KELV_LEVEL_TRACE, u"CProcessBarThread::~CProcessBarThread", u"Delete Thread >%s<, >0x%.08X<",
                   GetName(), std::uint32_t(reinterpret_cast<std::uintptr_t>(this)));
}

// The transfer record is stored before Start because Run reads it at once, and its progress-bar
// queue must exist by then. If the apartment join fails, the thread isn't started.
std::int32_t CProcessBarThread::Init(TransferData* transfer) {
  if (!transfer) return SM_NULL_ARGUMENT;
  return nsKelvUtilities::KelvLockedOperation(*m_pLock, m_pLogger, u"CProcessBarThread::Init", [&]() -> std::int32_t {
    m_pLogger->Print(KELV_LEVEL_TRACE, u"CProcessBarThread::Init", u"Initialize Thread >%s<, >0x%.08X<", GetName(),
                     std::uint32_t(reinterpret_cast<std::uintptr_t>(this)));
    m_pTransferData = transfer;
    const std::int32_t joined = m_Apartment.Join(m_pLogger, u"CProcessBarThread::Init");
    if (joined != SM_OK) return joined;
    Start(u"ProcessBarThread");
    SetPriority(kPriorityBelowNormal);
    return SM_OK;
  });
}

// Holds elements by plain pointer, so every branch must either hand the element over or delete it.
DWORD CProcessBarThread::Run() {
  static constexpr const TCHAR* kName = u"CProcessBarThread::Run";
  m_pLogger->Print(KELV_LEVEL_DEBUG, kName, u">%s< started", GetName());
  std::int32_t result = SM_OK;
  while (!IsStopRequested()) {
    try {
      auto* element = static_cast<CCommandDataElement*>(
          m_pTransferData->pProcessBarQueue->WaitAndDequeue(SM_QUEUE_WAIT_MS));
      if (!element) continue;
      const std::u16string_view command = element->GetParam1Ptr() ? element->GetParam1Ptr() : u"";
      if (cmd::Equals(command, cmd::ProcessBar_Reset) || cmd::Equals(command, cmd::ProcessBar_SetValue) ||
          cmd::Equals(command, cmd::ProcessBar_StepIt)) {
        // After SM_OK the controller thread owns the element and may already have freed it; only a
        // refused one is deleted here.
        if (SendGuiEvent(element) != SM_OK) delete element;
      } else {
        element->Delete();
        delete element;
      }
    } catch (...) {
      m_pLogger->Print(KELV_LEVEL_ERROR, kName, u"Exception");
      // Later successes don't reset this, so the exit code tells that some element failed.
      result = SM_EXCEPTION;
    }
  }
  m_pLogger->Print(KELV_LEVEL_DEBUG, kName, u">%s< stopped", GetName());
  return DWORD(result);
}

std::int32_t CProcessBarThread::SendGuiEvent(CCommandDataElement* element) {
  static constexpr const TCHAR* kName = u"CProcessBarThread::SendGuiEvent";
  return nsKelvUtilities::KelvLockedOperation(*m_pLock, m_pLogger, kName, [&]() -> std::int32_t {
    auto* queue = m_pTransferData ? m_pTransferData->pControllerQueue : nullptr;
    if (!queue || !element) {
      m_pLogger->Print(KELV_LEVEL_ERROR, kName,
                       u"Can't send delegate to controller, NULL-Pointer detected: "
                       u"m_pTransferData->pControllerQueue = >0x%.08X<, pElem = >0x%.08X<",
                       std::uint32_t(reinterpret_cast<std::uintptr_t>(queue)),
                       std::uint32_t(reinterpret_cast<std::uintptr_t>(element)));
      return SM_NULL_ARGUMENT;
    }
    m_pLogger->Print(KELV_LEVEL_TRACE, kName,
                     u"Delegate telegram (Command >%s<, Param: >%s<) to Thread 'TavoControllerThread': >0x%.08X<",
                     element->GetParam1Ptr() ? element->GetParam1Ptr() : u"",
                     element->GetParam2Ptr() ? element->GetParam2Ptr() : u"",
                     std::uint32_t(reinterpret_cast<std::uintptr_t>(element)));
    // The controller routes by command and direction together, so the direction has to be set
    // before Enqueue, after which the element may be read and freed at any moment.
    element->SetDirection(kToDialog);
    queue->Enqueue(element);
    return SM_OK;
  });
}

// Goes straight to this thread's own queue without passing the controller. The element has no
// parameter, and Run then treats it like any other: a Reset travels on to the dialog, an unlisted
// command is deleted.
std::int32_t CProcessBarThread::SelfSendCommand(const TCHAR* command) {
  static constexpr const TCHAR* kName = u"CProcessBarThread::SelfSendCommand";
  return nsKelvUtilities::KelvLockedOperation(*m_pLock, m_pLogger, kName, [&]() -> std::int32_t {
    auto* queue = m_pTransferData ? m_pTransferData->pProcessBarQueue : nullptr;
    if (!queue || !command) {
      m_pLogger->Print(KELV_LEVEL_ERROR, kName,
                       u"Can't send delegate to controller, NULL-Pointer detected: "
                       u"m_pTransferData->pProcessBarQueue = >0x%.08X<, pCommand = >0x%.08X<",
                       std::uint32_t(reinterpret_cast<std::uintptr_t>(queue)),
                       std::uint32_t(reinterpret_cast<std::uintptr_t>(command)));
      return SM_NULL_ARGUMENT;
    }
    auto* element = new CCommandDataElement(command, nullptr, kToDialog);
    m_pLogger->Print(KELV_LEVEL_TRACE, kName, u"Send telegram (Command >%s<, Param: >%s<) to Thread 'ProcessBar': >0x%.08X<",
                     command, u"", std::uint32_t(reinterpret_cast<std::uintptr_t>(element)));
    queue->Enqueue(element);
    return SM_OK;
  });
}

// Doesn't stop the thread; StopThread in the controller does that first. It has to be called on
// the thread that ran Init, or the join stays in place until the destructor.
std::int32_t CProcessBarThread::Exit() {
  std::lock_guard lock(*m_pLock);
  m_Apartment.Leave();
  return SM_OK;
}

}  // namespace nsSerimate
