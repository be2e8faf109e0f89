/*
 * Carries commands between the dialog and two worker threads over queues whose pointers are shared
 * through TransferData. SendControlEvent puts an element on the controller queue; the controller
 * thread takes it off, asks cmd::RouteOf, and passes it to a worker queue, copies it into a record
 * for the dialog, or drops it. Workers answer on the same controller queue, so both directions
 * meet in one loop. Queues are made before their readers start and deleted after they stop,
 * because the Run loops use the queue pointers unchecked. A successful Enqueue hands the element
 * to the receiver.
 */
#include "threads/controller.h"

#include <cstring>
#include <mutex>

#include "commands/command_routes.h"
#include "kelv/kelv_operation.h"

namespace nsSerimate {

using nsKelvUtilities::KELV_LEVEL_DEBUG;
using nsKelvUtilities::KELV_LEVEL_ERROR;
using nsKelvUtilities::KELV_LEVEL_TRACE;

namespace {
// Keeps the low 32 bits to fit the %08X of the log texts; on a 64-bit build the result can't be
// turned back into a pointer.
std::uint32_t Address(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }
const TCHAR* OrEmpty(const TCHAR* text) { return text ? text : u""; }
}  // namespace

// ---- controller thread ----

CTavoBControllerThread::CTavoBControllerThread(const TCHAR* name, IWorkerClock* clock)
    : CThread(name),
      m_pClock(clock),
      m_pLock(std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"TavoBControllerThread")) {}

CTavoBControllerThread::~CTavoBControllerThread() {
  Stop(INFINITE);  // Run uses this object's members: end it before they go
  m_pLogger->Print(KELV_LEVEL_TRACE, u"CTavoBControllerThread::~CTavoBControllerThread",
                   u"Delete Thread >%s<, >0x%.08X<", GetName(), Address(this));
  // After Exit this finds no workers and does nothing; it matters when the object goes without
  // Exit. The queues must come last, since a running worker still waits on them.
  StopWorkerThreads();
  DeleteWorkerQueues();
}

// Both worker queues are published in TransferData before any worker starts. A worker that fails
// to start doesn't stop this method: the controller thread still starts and the worker's code is
// returned, upon which InitializeThread stops and discards the whole object.
std::int32_t CTavoBControllerThread::Init(CTavoBController* controller, TransferData* transfer) {
  static constexpr const TCHAR* kName = u"CTavoBControllerThread::Init";
  if (!controller || !transfer) return SM_NULL_ARGUMENT;
  return nsKelvUtilities::KelvLockedOperation(*m_pLock, m_pLogger, kName, [&]() -> std::int32_t {
    m_pLogger->Print(KELV_LEVEL_TRACE, kName, u"Initialize Thread >%s<, >0x%.08X<", GetName(), Address(this));
    m_pController = controller;
    m_pTransferData = transfer;
    m_pProcessBarQueue = std::make_unique<nsKelvUtilities::CKelvPendQueue>(u"ProcessBarQueue");
    m_pWorkingDeviceQueue = std::make_unique<nsKelvUtilities::CKelvPendQueue>(u"WorkingDeviceQueue");
    transfer->pProcessBarQueue = m_pProcessBarQueue.get();
    transfer->pWorkingDeviceQueue = m_pWorkingDeviceQueue.get();
    const std::int32_t result = StartWorkerThreads();
    const std::int32_t joined = m_Apartment.Join(m_pLogger, kName);
    if (joined != SM_OK) return joined;  // the controller thread is not started
    Start(u"TavoBControllerThread");
    SetPriority(kPriorityHighest);
    return result;
  });
}

// The unique_ptr owns each element until a worker queue has accepted it. Only then is it released,
// so a refused element, an unknown command or an exception frees it at the end of the round.
DWORD CTavoBControllerThread::Run() {
  static constexpr const TCHAR* kName = u"CTavoBControllerThread::Run";
  m_pLogger->Print(KELV_LEVEL_DEBUG, kName, u">%s< started", GetName());
  std::int32_t result = SM_OK;
  while (!IsStopRequested()) {
    try {
      // The wait is limited to 300 ms so that an idle thread looks at the stop request again; a
      // null element just means that nothing came.
      std::unique_ptr<CCommandDataElement> element(static_cast<CCommandDataElement*>(
          m_pTransferData->pControllerQueue->WaitAndDequeue(SM_QUEUE_WAIT_MS)));
      if (!element) continue;
      switch (cmd::RouteOf(OrEmpty(element->GetParam1Ptr()), element->GetDirection())) {
        case cmd::Route::ProcessBarQueue:
          if (SendCommandToThread(element.get(), m_pTransferData->pProcessBarQueue) == SM_OK) element.release();
          break;
        case cmd::Route::WorkingDeviceQueue:
          if (SendCommandToThread(element.get(), m_pTransferData->pWorkingDeviceQueue) == SM_OK) element.release();
          break;
        case cmd::Route::Dialog: {
          std::unique_ptr<GuiEventData> record;
          // The dialog gets a copy of the texts, so the element can be dropped at once whether or
          // not the post worked.
          if (SetMessage(element.get(), record) == SM_OK) SendGuiEvent(std::move(record));
          element->Delete();
          break;
        }
        case cmd::Route::Delete:
          element->Delete();
          break;
      }
    } catch (...) {
      // One bad element doesn't end the loop, but SM_EXCEPTION stays as the thread's exit code
      // even if all later elements succeed.
      m_pLogger->Print(KELV_LEVEL_ERROR, kName, u"Exception");
      result = SM_EXCEPTION;
    }
  }
  m_pLogger->Print(KELV_LEVEL_DEBUG, kName, u">%s< stopped", GetName());
  return DWORD(result);
}

// On SM_OK the element belongs to the queue's reader and the caller must release it without
// touching it; on any error it is still the caller's to free.
std::int32_t CTavoBControllerThread::SendCommandToThread(CCommandDataElement* element,
                                                         nsKelvUtilities::CKelvPendQueue* queue) {
  static constexpr const TCHAR* kName = u"CTavoBControllerThread::SendCommandToThread";
  return nsKelvUtilities::KelvLockedOperation(*m_pLock, m_pLogger, kName, [&]() -> std::int32_t {
    if (!element || !queue) {
      m_pLogger->Print(KELV_LEVEL_ERROR, kName,
                       u"Can't send message, NULL-Pointer detected: pElem = >0x%.08X<, pQueue = >0x%.08X<",
                       Address(element), Address(queue));
      return SM_NULL_ARGUMENT;
    }
    // Logged before Enqueue, because afterwards the worker may already have deleted the element.
    m_pLogger->Print(KELV_LEVEL_TRACE, kName, u"Delegate telegram (Command >%s<)to thread. Address: >0x%.08X<",
                     OrEmpty(element->GetParam1Ptr()), Address(element));
    queue->Enqueue(element);
    return SM_OK;
  });
}

// Copies the element's texts into a record of their own, so that the record can outlive the
// element. A null text stays null and isn't counted, while an empty text gets a one-character
// buffer and is. With "ABC" and a null second text, four characters are allocated, six bytes
// copied, the last character stays zero and count is 1.
std::int32_t CTavoBControllerThread::SetMessage(const CCommandDataElement* element,
                                                std::unique_ptr<GuiEventData>& record) {
  if (!element) return SM_NULL_ARGUMENT;
  return nsKelvUtilities::KelvLockedOperation(*m_pLock, m_pLogger, u"CTavoBControllerThread::SetMessage",
                                              [&]() -> std::int32_t {
    auto data = std::make_unique<GuiEventData>();
    auto copy = [&](const TCHAR* text, std::unique_ptr<TCHAR[]>& out) {
      if (!text) return;
      const size_t length = std::char_traits<char16_t>::length(text);
      out = std::make_unique<TCHAR[]>(length + 1);  // zero-filled
      std::memcpy(out.get(), text, length * sizeof(TCHAR));
      ++data->count;
    };
    copy(element->GetParam1Ptr(), data->pParam1);
    copy(element->GetParam2Ptr(), data->pParam2);
    record = std::move(data);
    return SM_OK;
  });
}

// Before Init has set m_pController the answer is SM_NULL_ARGUMENT and the record is freed as the
// parameter goes out of scope.
std::int32_t CTavoBControllerThread::SendGuiEvent(std::unique_ptr<GuiEventData> record) {
  std::lock_guard lock(*m_pLock);
  return m_pController ? m_pController->SendGuiEvent(std::move(record)) : SM_NULL_ARGUMENT;
}

// The device worker is not tried when the progress-bar worker fails. If only the second fails, the
// first keeps running until Exit or the destructor stops it.
std::int32_t CTavoBControllerThread::StartWorkerThreads() {
  const std::int32_t result = StartProcessBarThread();
  return result != SM_OK ? result : StartWorkingDeviceThread();
}

// A second call finds the thread and reports SM_OK. After a failed Init the object is removed
// again, so a later call can make a new one. Init holds m_pLock when it comes here, and the Stop
// method takes it once more, so the lock has to be re-entrant.
std::int32_t CTavoBControllerThread::StartProcessBarThread() {
  std::lock_guard lock(*m_pLock);
  if (m_pProcessBarThread) return SM_OK;
  m_pProcessBarThread = std::make_unique<CProcessBarThread>(u"ProcessBarThread");
  const std::int32_t result = m_pProcessBarThread->Init(m_pTransferData);
  if (result != SM_OK) StopProcessBarThread();
  return result;
}

std::int32_t CTavoBControllerThread::StartWorkingDeviceThread() {
  std::lock_guard lock(*m_pLock);
  if (m_pWorkingDeviceThread) return SM_OK;
  m_pWorkingDeviceThread = std::make_unique<CWorkingDeviceThread>(u"WorkingDeviceThread", m_pClock);
  const std::int32_t result = m_pWorkingDeviceThread->Init(m_pTransferData);
  if (result != SM_OK) StopWorkingDeviceThread();
  return result;
}

// Waits for the worker with m_pLock held. That works because neither worker takes this lock; one
// that called back into this class would wait here for ever.
template <typename Thread>
std::int32_t CTavoBControllerThread::StopThread(std::unique_ptr<Thread>& thread) {
  std::lock_guard lock(*m_pLock);
  if (!thread) return SM_OK;
  std::int32_t result = SM_OK;
  if (thread->GetStatus() == Running) {
    m_pLogger->Print(KELV_LEVEL_DEBUG, u"CTavoBControllerThread::StopThread",
                     u"Terminate thread >%s< and wait for termination", thread->GetName());
    result = thread->Stop(INFINITE);
    // The exit code is what the worker's Run returned, so an error from its work becomes the
    // result of stopping it.
    if (result == SM_OK) result = std::int32_t(thread->GetExitCode());
  } else {
    thread->StopAndTerminate();
  }
  // Exit gives up the worker's apartment join, which counts only on the thread that ran its Init,
  // and must come before the object is destroyed.
  thread->Exit();
  thread.reset();
  return result;
}

std::int32_t CTavoBControllerThread::StopProcessBarThread() { return StopThread(m_pProcessBarThread); }
std::int32_t CTavoBControllerThread::StopWorkingDeviceThread() { return StopThread(m_pWorkingDeviceThread); }

// Both workers are stopped whatever the first one reports. The progress-bar thread's error wins:
// -10004 and 0 give -10004, 0 and -10003 give -10003.
std::int32_t CTavoBControllerThread::StopWorkerThreads() {
  const std::int32_t first = StopProcessBarThread();
  const std::int32_t second = StopWorkingDeviceThread();
  return first != SM_OK ? first : second;
}

std::int32_t CTavoBControllerThread::Exit() {
  return nsKelvUtilities::KelvLockedOperation(*m_pLock, m_pLogger, u"CTavoBControllerThread::Exit",
                                              [&]() -> std::int32_t {
    // The workers hold joins of their own, which StopThread gives up after they have ended, so
    // leaving here first doesn't take the apartment from them.
    m_Apartment.Leave();
    const std::int32_t result = StopWorkerThreads();
    DeleteWorkerQueues();
    return result;
  });
}

std::int32_t CTavoBControllerThread::DeleteWorkerQueues() {
  std::lock_guard lock(*m_pLock);
  static constexpr const TCHAR* kName = u"CTavoBControllerThread::DeleteWorkerQueues";
  DeleteCommandQueue(m_pProcessBarQueue, kName);
  DeleteCommandQueue(m_pWorkingDeviceQueue, kName);
  // With the shared pointers null, a later SendCommandToThread answers SM_NULL_ARGUMENT instead of
  // using a deleted queue. TransferData itself is only borrowed.
  if (m_pTransferData) {
    m_pTransferData->pProcessBarQueue = nullptr;
    m_pTransferData->pWorkingDeviceQueue = nullptr;
  }
  return SM_OK;
}

// ---- controller ----

CTavoBController::CTavoBController(IWorkerClock* clock)
    : m_pClock(clock),
      m_pCriticalSection(std::make_unique<nsKelvUtilities::CKelvCriticalSection>(u"TavoBController")),
      m_pLogger(nsKelvUtilities::CDebugLogger::GetInstance()) {}

CTavoBController::~CTavoBController() {
  Exit();
}

// The dialog and the transfer record are borrowed and must outlive this object. Call it again only
// after Exit, since it replaces the controller queue that a running thread reads.
std::int32_t CTavoBController::Init(IGuiWindow* dialog, TransferData* transfer) {
  if (!dialog || !transfer) return SM_NULL_ARGUMENT;
  try {
    // Reset so that commands are accepted again after an earlier Exit.
    m_Stopping = 0;
    m_pDialog = dialog;
    m_pTransferData = transfer;
    m_pControllerQueue = std::make_unique<nsKelvUtilities::CKelvPendQueue>(u"ControllerQueue");
    transfer->pControllerQueue = m_pControllerQueue.get();
    return InitializeThread();
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, u"CTavoBController::Init", u"Exception");
    return SM_EXCEPTION;
  }
}

// A thread object whose Init failed is moved out under the lock, so HasThread and SendControlEvent
// no longer see it, and is taken down afterwards. If only its apartment join failed it never ran,
// and Exit alone stops the workers it had started.
std::int32_t CTavoBController::InitializeThread() {
  std::unique_ptr<CTavoBControllerThread> failed;
  std::int32_t result = SM_OK;
  {
    std::lock_guard lock(*m_pCriticalSection);
    if (m_pControlThread) return SM_OK;
    m_pControlThread = std::make_unique<CTavoBControllerThread>(u"TavoBControllerThread", m_pClock);
    result = m_pControlThread->Init(this, m_pTransferData);
    if (result != SM_OK) failed = std::move(m_pControlThread);
  }
  // The thread may be posting: stop it outside the lock it needs for that.
  if (failed) {
    if (failed->GetStatus() == nsKelvUtilities::CThread::Running) {
      m_pLogger->Print(KELV_LEVEL_DEBUG, u"CTavoBController::InitializeThread",
                       u"Terminate thread >%s< and wait for termination", failed->GetName());
      failed->Stop(INFINITE);
    }
    failed->Exit();
  }
  return result;
}

bool CTavoBController::HasThread() {
  std::lock_guard lock(*m_pCriticalSection);
  return m_pControlThread != nullptr;
}

// SM_OK doesn't prove delivery: while the controller is stopping, the command is logged, dropped
// and still reported as SM_OK.
std::int32_t CTavoBController::SendControlEvent(const TCHAR* command, const TCHAR* parameter, std::uint8_t direction) {
  static constexpr const TCHAR* kName = u"CTavoBController::SendControlEvent";
  if (!command) return SM_NULL_ARGUMENT;
  if (m_Stopping) {
    m_pLogger->Print(KELV_LEVEL_DEBUG, kName, u"Application stopping, Message not send: ptcCommand: = >%s<", command);
    return SM_OK;
  }
  return nsKelvUtilities::KelvLockedOperation(*m_pCriticalSection, m_pLogger, kName, [&]() -> std::int32_t {
    auto* queue = m_pTransferData ? m_pTransferData->pControllerQueue : nullptr;
    // Looked at under the lock because a caller may pass the m_Stopping test just before Exit sets
    // it; ExitThread has then possibly taken the thread away.
    if (!m_pControlThread || !queue) {
      m_pLogger->Print(KELV_LEVEL_ERROR, kName,
                       u"Can't send message to controller, NULL-Pointer detected: m_pControlThread = >0x%.08X<, "
                       u"pParam1 = >0x%.08X<, m_pTransferData->pControllerQueue = >0x%.08X<",
                       Address(m_pControlThread.get()), Address(command), Address(queue));
      return SM_NULL_ARGUMENT;
    }
    queue->Enqueue(new CCommandDataElement(command, parameter, direction));
    return SM_OK;
  });
}

// The return value differs from the other methods: 1 or 0 is the answer of PostGuiEvent, so 0 is
// not success here, and SM_NULL_ARGUMENT means there was no window or no record.
std::int32_t CTavoBController::SendGuiEvent(std::unique_ptr<GuiEventData> record) {
  static constexpr const TCHAR* kName = u"CTavoBController::SendGuiEvent";
  return nsKelvUtilities::KelvLockedOperation(*m_pCriticalSection, m_pLogger, kName, [&]() -> std::int32_t {
    const bool window = m_pDialog && m_pDialog->IsWindow();
    if (!window || !record) {
      m_pLogger->Print(KELV_LEVEL_ERROR, kName,
                       u"Can't send message to GUI: pDialog = >0x%.08X<, pMessage = >0x%.08X<, IsWindow = >%ld<",
                       Address(m_pDialog), Address(record.get()), std::int32_t(window));
      return SM_NULL_ARGUMENT;  // the record is freed on return
    }
    m_pLogger->Print(KELV_LEVEL_TRACE, kName, u"Send message to GUI, pMessage = >0x%.08X<, pParam1 = >%s<, pParam2 = >%s<",
                     Address(record.get()), OrEmpty(record->pParam1.get()), OrEmpty(record->pParam2.get()));
    return m_pDialog->PostGuiEvent(SM_WM_GUI_EVENT, record) ? 1 : 0;
  });
}

// The flag goes up first so that new commands are dropped. The queue goes last because the workers
// go on answering into it until ExitThread has stopped them.
std::int32_t CTavoBController::Exit() {
  try {
    m_Stopping = 1;
    const std::int32_t result = ExitThread();
    DeleteControlQueue();
    return result;
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, u"CTavoBController::Exit", u"Exception");
    return SM_EXCEPTION;
  }
}

std::int32_t CTavoBController::ExitThread() {
  std::unique_ptr<CTavoBControllerThread> thread;
  {
    std::lock_guard lock(*m_pCriticalSection);
    thread = std::move(m_pControlThread);
  }
  if (!thread) return SM_OK;
  // Waited for without the controller's lock: the thread may need it to post the
  // element it is routing.
  if (thread->GetStatus() == nsKelvUtilities::CThread::Running) {
    m_pLogger->Print(KELV_LEVEL_DEBUG, u"CTavoBController::ExitThread", u"Terminate thread >%s< and wait for termination",
                     thread->GetName());
    thread->Stop(INFINITE);
  }
  // The controller thread must have ended before this call deletes the worker queues it routes
  // into. The result is that of the workers; the controller thread's own exit code isn't read.
  return thread->Exit();
}

// Uses the same lock as SendControlEvent, so a sender either enqueues before the deletion or finds
// a null queue.
std::int32_t CTavoBController::DeleteControlQueue() {
  std::lock_guard lock(*m_pCriticalSection);
  DeleteCommandQueue(m_pControllerQueue, u"CTavoBController::DeleteControlQueue");
  if (m_pTransferData) m_pTransferData->pControllerQueue = nullptr;
  return SM_OK;
}

}  // namespace nsSerimate
