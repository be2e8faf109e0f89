// The controller joins the dialog to the worker threads. CTavoBController lives
// with the dialog: it makes "ControllerQueue", starts the controller thread, takes
// the dialog's commands and posts answers to the dialog's window.
// CTavoBControllerThread makes the two worker queues, runs the progress-bar and
// device worker threads and routes every element of "ControllerQueue".
//
// Locks: the controller thread takes its own lock, then the controller's lock to
// post. Exit therefore never holds the controller's lock while it waits for the
// controller thread: it marks the controller stopping, takes the thread out under
// the lock, waits without it, and takes the lock again to clean up.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "commands/command_data_element.h"
#include "commands/transfer_data.h"
#include "kelv/sync/thread.h"
#include "threads/apartment_join.h"
#include "threads/process_bar_thread.h"
#include "threads/worker_clock.h"
#include "threads/working_device_thread.h"

namespace nsSerimate {

class CTavoBController;

class CTavoBControllerThread : public nsKelvUtilities::CThread {
 public:
  explicit CTavoBControllerThread(const TCHAR* name, IWorkerClock* clock = nullptr);
  ~CTavoBControllerThread() override;

  std::int32_t Init(CTavoBController* controller, TransferData* transfer);
  DWORD Run() override;
  std::int32_t SendCommandToThread(CCommandDataElement* element, nsKelvUtilities::CKelvPendQueue* queue);
  std::int32_t SetMessage(const CCommandDataElement* element, std::unique_ptr<GuiEventData>& record);
  std::int32_t SendGuiEvent(std::unique_ptr<GuiEventData> record);
  std::int32_t StartWorkerThreads();
  std::int32_t StartProcessBarThread();
  std::int32_t StartWorkingDeviceThread();
  std::int32_t StopWorkerThreads();
  std::int32_t StopProcessBarThread();
  std::int32_t StopWorkingDeviceThread();
  std::int32_t Exit();
  std::int32_t DeleteWorkerQueues();

 private:
  template <typename Thread>
  std::int32_t StopThread(std::unique_ptr<Thread>& thread);

  TransferData* m_pTransferData = nullptr;
  CTavoBController* m_pController = nullptr;
  IWorkerClock* m_pClock;
  std::unique_ptr<CProcessBarThread> m_pProcessBarThread;
  std::unique_ptr<CWorkingDeviceThread> m_pWorkingDeviceThread;
  std::unique_ptr<nsKelvUtilities::CKelvPendQueue> m_pProcessBarQueue;
  std::unique_ptr<nsKelvUtilities::CKelvPendQueue> m_pWorkingDeviceQueue;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pLock;
  CApartmentJoin m_Apartment;
};

class CTavoBController {
 public:
  // `clock` (not owned, may be null) times the device worker's waits.
  explicit CTavoBController(IWorkerClock* clock = nullptr);
  virtual ~CTavoBController();
  CTavoBController(const CTavoBController&) = delete;
  CTavoBController& operator=(const CTavoBController&) = delete;

  std::int32_t Init(IGuiWindow* dialog, TransferData* transfer);
  std::int32_t InitializeThread();
  std::int32_t SendControlEvent(const TCHAR* command, const TCHAR* parameter, std::uint8_t direction);
  // Posts the record to the dialog; a record that is not posted is freed here.
  std::int32_t SendGuiEvent(std::unique_ptr<GuiEventData> record);
  std::int32_t Exit();
  std::int32_t ExitThread();
  std::int32_t DeleteControlQueue();
  bool HasThread();

 private:
  TransferData* m_pTransferData = nullptr;
  IWorkerClock* m_pClock;
  std::unique_ptr<CTavoBControllerThread> m_pControlThread;
  std::unique_ptr<nsKelvUtilities::CKelvPendQueue> m_pControllerQueue;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pCriticalSection;
  nsKelvUtilities::CDebugLogger* m_pLogger;
  IGuiWindow* m_pDialog = nullptr;
  std::atomic<std::int32_t> m_Stopping{0};
};

}  // namespace nsSerimate
