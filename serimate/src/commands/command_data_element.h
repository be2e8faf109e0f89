// One command between the program's threads: a command text, an optional
// parameter text and the direction (1 toward a worker thread, 0 toward the
// dialog). The thread that holds an element owns it; a queue owns what waits in it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kelv/queues/kelvqueue.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "serimate_codes.h"

namespace nsSerimate {

inline constexpr std::uint8_t kToDialog = 0;
inline constexpr std::uint8_t kToWorker = 1;

class CCommandDataElement : public nsKelvUtilities::CKelvQueueElement {
 public:
  CCommandDataElement(const TCHAR* command, const TCHAR* parameter, std::uint8_t direction = kToDialog);
  ~CCommandDataElement() override;

  // A null text changes nothing.
  void SetParam1(const TCHAR* text);
  void SetParam2(const TCHAR* text);
  int GetParam1Length();
  int GetParam2Length();
  // The stored text (null when absent); the element keeps it.
  const TCHAR* GetParam1Ptr() const { return m_Param1 ? m_Param1->c_str() : nullptr; }
  const TCHAR* GetParam2Ptr() const { return m_Param2 ? m_Param2->c_str() : nullptr; }
  std::uint8_t GetDirection() const { return m_Direction; }
  void SetDirection(std::uint8_t direction) { m_Direction = direction; }
  // Frees both texts.
  void Delete();

 private:
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pCriticalSection;
  std::optional<std::u16string> m_Param1;
  std::optional<std::u16string> m_Param2;
  std::uint8_t m_Direction;
};

// The record posted to the dialog: the texts of one element, `count` of them present.
struct GuiEventData {
  std::int32_t count = 0;
  std::unique_ptr<TCHAR[]> pParam1;
  std::unique_ptr<TCHAR[]> pParam2;
};

// The dialog's window as the controller reaches it. Post hands the record over
// (lparam of message 0x0401) and answers true; on false the record stays with
// the caller.
class IGuiWindow {
 public:
  virtual ~IGuiWindow() = default;
  virtual bool IsWindow() = 0;
  virtual bool PostGuiEvent(std::uint32_t message, std::unique_ptr<GuiEventData>& record) = 0;
};

// Takes every element still in `queue` and deletes it, logging the first
// ("Deleting queue record: >%s<"); then deletes the queue.
void DeleteCommandQueue(std::unique_ptr<nsKelvUtilities::CKelvPendQueue>& queue, const TCHAR* function);

}  // namespace nsSerimate
