// The proxy device's handling of data the device sends on its own: the server's
// event names the queue in which it waits; everything waiting there goes onto the
// spontaneous-data queue, data caught by the lock filters is answered with the lock
// request and an acknowledge, and the queue is reset when the server asks for it.
#include <memory>
#include <string>

#include "log_mask.h"
#include "pelkproxy/device.h"
#include "pelkproxy/pelk_server.h"

namespace nsKelvPelkProxy {

namespace {
// Turns each arrival announcement into a drain of the named queue: the spontaneous lock is held
// while one telegram per pass is received, until the status no longer reads "more" or a receive
// fails. Each success is copied into an element and handed to the spontaneous-data queue. How a
// telegram is received depends on the header-data mode, the lock-filter queue and the acknowledge
// flag, in that order. The configuration methods at the end set these choices and the target
// queue, and decide who deletes that queue.
#define DEV_FN(name) u"nsKelvPelkProxy::CDevice::" name
constexpr const TCHAR* kLockRequest = u"A!XW05";
}  // namespace

LONG CDevice::OnPelkDataArrival(BSTR queue) {
  // A null name becomes an empty string. Otherwise the length comes from the BSTR itself, and the
  // local copy stays valid for the whole reception.
  const std::u16string name = queue ? std::u16string(queue, platform::SysStringLen(queue)) : std::u16string();
  SpontaneousLock().Enter(DEV_FN(u"OnPelkDataArrival"));
  // An announcement that overtook Close finds nothing to receive.
  if (IsOpen()) OnPelkDataArrivalInternal(name.c_str());
  // Enter and Leave are paired by hand. The internal method catches what its receive loop throws,
  // so that control comes back here and the lock is given up.
  SpontaneousLock().Leave(DEV_FN(u"OnPelkDataArrival"));
  // The server gets 0 whatever happened; a failed receive shows up only in the log and in the
  // error handling.
  return 0;
}

// Each pass makes one receive, which writes the status that decides on the next pass. If two
// telegrams wait and the receives report "more" and then another status, the loop runs twice.
// Exceptions end in the log and do not reach the caller.
void CDevice::OnPelkDataArrivalInternal(const TCHAR* queue) {
  try {
    // Starting at "more" forces the first receive, since the announcement itself carries no
    // status.
    std::int32_t status = PELK_STATUS_MORE;
    while (status == PELK_STATUS_MORE) {
      m_pLogger->Print(10, DEV_FN(u"OnPelkDataArrivalInternal"),
                       u"Spontaneous data for device >%s< has been received in queue >%s<", GetDeviceName(), queue);
      // The holders are created anew in each pass, so text from one telegram cannot carry over
      // into the next.
      OutBstr header, data, headerData;
      std::int32_t result;
      const bool oneText = m_SpontaneousHeaderDataMode != 0;
      // The one-text mode is tested first, so it also wins for the lock-filter queue: no lock
      // request is sent then.
      if (oneText) {
        result = m_SpontaneousAck
                     ? CPelkCommunication::ReceiveOne(headerData.put(), queue, m_SpontaneousTimeout, &status)
                     : CPelkCommunication::ReceiveOneWithoutAck(headerData.put(), queue, m_SpontaneousTimeout, &status);
        m_pLogger->Print(20, DEV_FN(u"OnPelkDataArrivalInternal"),
                         u"Spontaneous data for device >%s< has been received. HeaderData >%s< - >0x%.08X<, Queue >%s< ",
                         GetDeviceName(), MaskedHeaderData(headerData.get()).c_str(), Address(headerData.get()), queue);
      } else if (m_HasLockFilterQueue && m_LockFilterQueue == queue) {
        // The acknowledge flag is not consulted on this path, because the helper must send the
        // acknowledge itself after the lock request.
        result = ReceiveWithoutAckSetLockSendAck(header.put(), data.put(), queue, m_SpontaneousTimeout, &status);
      } else {
        result = m_SpontaneousAck ? CPelkCommunication::Receive(header.put(), data.put(), queue, m_SpontaneousTimeout,
                                                                &status)
                                  : CPelkCommunication::ReceiveWithoutAck(header.put(), data.put(), queue,
                                                                          m_SpontaneousTimeout, &status);
        m_pLogger->Print(20, DEV_FN(u"OnPelkDataArrivalInternal"),
                         u"Spontaneous data for device >%s< has been received. Header >%s< - >0x%.08X<, Data >%s< - >0x%.08X<,  Queue >%s< ",
                         GetDeviceName(), MaskedHeaderData(header.get()).c_str(), Address(header.get()),
                         MaskedData(header.get(), data.get()).c_str(), Address(data.get()), queue);
      }
      // Without a target queue, telegrams are still received and logged, but no element is built.
      if (result == 0 && m_pSpontaneousDataQueue) {
        // The element outlives this call while the name belongs to the caller, so each element
        // gets its own copy.
        std::unique_ptr<TCHAR[]> handle(CopyText(queue));
        if (oneText) {
          std::unique_ptr<TCHAR[]> hd(Convert(headerData.get()));
          // Both copies must exist before either is released into the element; otherwise the
          // unique_ptrs free what was made and the loop goes on.
          if (hd && handle) {
            auto* e = new CTcharHeaderDataElement(hd.release(), 1, handle.release(), m_DeviceNumber, GetDeviceName());
            // The log reads the element, so it has to come before Enqueue gives the element away.
            m_pLogger->Print(10, DEV_FN(u"OnPelkDataArrivalInternal"),
                             u"Sending data to device >%s< spontaneous data queue: HeaderData >%s<, Telegram >0x%.08X<",
                             GetDeviceName(), MaskedHeaderData(e->GetHeaderDataPtr()).c_str(), Address(e));
            m_pSpontaneousDataQueue->Enqueue(e);
          }
        } else {
          std::unique_ptr<TCHAR[]> h(Convert(header.get())), d(Convert(data.get()));
          if (h && d && handle) {
            auto* e = new CTcharHeaderDataElement(h.release(), d.release(), handle.release(), m_DeviceNumber,
                                                  GetDeviceName());
            m_pLogger->Print(10, DEV_FN(u"OnPelkDataArrivalInternal"),
                             u"Sending data to device >%s< spontaneous data queue: Header >%s<, Data >%s<, Telegram >0x%.08X<",
                             GetDeviceName(), MaskedHeaderData(e->GetHeaderPtr()).c_str(),
                             MaskedData(e->GetHeaderPtr(), e->GetDataPtr()).c_str(), Address(e));
            m_pSpontaneousDataQueue->Enqueue(e);
          }
        }
      }
      if (result != 0) {
        ErrorHeaderData(result);
        // A failed receive ends the reception: a status still reading "more"
        // would otherwise repeat the failing receive for ever.
        break;
      }
    }
    // Reached after the last telegram and also after the break, so a check status left by a failed
    // receive is answered too. An exception skips it.
    if (status == PELK_STATUS_CHECK) AbortRequest(queue);
  } catch (const ComFailure& failure) {
    m_pLogger->Print(50, DEV_FN(u"OnPelkDataArrivalInternal"), u"COM-Error: Device >%s<, >%s<", GetDeviceName(),
                     ComErrorText(failure.hr).c_str());
  } catch (...) {
    m_pLogger->Print(50, DEV_FN(u"OnPelkDataArrivalInternal"), u"Exception: Device >%s<", GetDeviceName());
  }
}

// Receives, requests the lock, then acknowledges, stopping at the first failure. If the lock
// request returns 7, no acknowledge goes out and 7 is returned; the caller then queues nothing and
// ends its loop.
std::int32_t CDevice::ReceiveWithoutAckSetLockSendAck(BSTR* header, BSTR* data, const TCHAR* queue,
                                                      std::int32_t timeout, std::int32_t* status) {
  try {
    std::int32_t result = CPelkCommunication::ReceiveWithoutAck(header, data, queue, timeout, status);
    if (result != 0) {
      m_pLogger->Print(50, DEV_FN(u"ReceiveWithoutAckSetLockSendAck"),
                       u"Sending <XCW_LOCK> failed to device >%s<, Handle >%s<, ReturnCode >%ld<", GetDeviceName(), u"",
                       result);
    } else {
      OutBstr lockHandle;
      result = SendRequest(kLockRequest, u"0", lockHandle.put(), 5000, status, 1);
    }
    // Catches a failure of either step above, so the acknowledge is sent only when both the
    // receive and the lock request returned 0.
    if (result != 0) {
      m_pLogger->Print(50, DEV_FN(u"ReceiveWithoutAckSetLockSendAck"),
                       u"Sending <ACK> failed to device >%s<, Handle >%s<, ReturnCode >%ld<", GetDeviceName(), queue,
                       result);
      return result;
    }
    // The acknowledge's own code becomes the result, so data whose acknowledge fails is not queued
    // either.
    return SendAck(queue);
  } catch (...) {
    m_pLogger->Print(50, DEV_FN(u"ReceiveWithoutAckSetLockSendAck"), u"Exception: Device >%s<", GetDeviceName());
    return PELK_EXCEPTION;
  }
}

// The three settings change together under the device lock. A mode of 0 means separate header and
// data, any other value one combined text; an ack of 0 selects the receives without acknowledge.
void CDevice::ConfigSpontaneousQueue(std::uint8_t ack, std::int32_t timeout, std::int16_t headerDataMode) {
  std::lock_guard lock(Lock());
  m_SpontaneousAck = ack != 0;
  m_SpontaneousTimeout = timeout;
  m_SpontaneousHeaderDataMode = headerDataMode;
}

void CDevice::SetSpontaneousQueue(nsKelvUtilities::CKelvPendQueue* queue, std::uint8_t owns) {
  std::lock_guard lock(Lock());
  // Only an owned queue that is really being replaced is deleted. Passing the current pointer
  // again keeps the queue and its content and merely updates the ownership flag; passing null
  // detaches the device from its queue.
  if (m_OwnsSpontaneousQueue && m_pSpontaneousDataQueue && m_pSpontaneousDataQueue != queue) {
    // The content goes first, while the queue object that holds the elements still exists.
    DeleteQueueContent(m_pSpontaneousDataQueue);
    delete m_pSpontaneousDataQueue;
  }
  m_pSpontaneousDataQueue = queue;
  m_OwnsSpontaneousQueue = owns != 0;
}

// The caller only borrows the pointer: ownership stays as it was, and a later SetSpontaneousQueue
// may delete an owned queue behind it.
void CDevice::GetSpontaneousQueue(nsKelvUtilities::CKelvPendQueue** queue) {
  std::lock_guard lock(Lock());
  if (queue) *queue = m_pSpontaneousDataQueue;
}

}  // namespace nsKelvPelkProxy
