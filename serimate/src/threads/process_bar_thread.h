// The progress-bar thread: takes progress commands from "ProcessBarQueue" and
// hands Reset, SetValue and StepIt back to the controller marked for the dialog;
// every other command (SetMarquee among them) is deleted.
#pragma once
#include <cstdint>
#include <memory>

#include "commands/command_data_element.h"
#include "commands/transfer_data.h"
#include "kelv/sync/thread.h"
#include "threads/apartment_join.h"

namespace nsSerimate {

class CProcessBarThread : public nsKelvUtilities::CThread {
 public:
  explicit CProcessBarThread(const TCHAR* name);
  ~CProcessBarThread() override;

  // Starts the thread below normal priority; -10003 without a record.
  std::int32_t Init(TransferData* transfer);
  DWORD Run() override;
  // Puts the element on "ControllerQueue" with direction 0; -10003 without queue or element.
  std::int32_t SendGuiEvent(CCommandDataElement* element);
  // Puts a new element with `command` on "ProcessBarQueue".
  std::int32_t SelfSendCommand(const TCHAR* command);
  std::int32_t Exit();

 private:
  TransferData* m_pTransferData = nullptr;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pLock;
  CApartmentJoin m_Apartment;
};

}  // namespace nsSerimate
