// CPelkCommunication: the client of the server's communication object and, at the
// same time, the sink of its event interface. It opens one device on the server,
// passes the server's operations through one at a time under its lock
// "PelkCommunication", and turns the data-arrival event into a call of the pure
// virtual OnPelkDataArrival, which the proxy device implements.
//
// Out texts (handles, queue names, headers, data, error texts) are the server's
// BSTRs, handed to the caller, who frees them. A call that fails as a call answers
// its negative status code; an exception answers -10004.
//
// When the server process is gone (the call ends with the connection), the object
// lets go of the dead server object and counts as closed; the next Open creates a
// new one, which starts the server again.
//
// The object itself keeps no count (AddRef and Release answer 1): it lives as long
// as its owner. What the server is handed when the object advises is a small counted
// sink of its own that passes the events on, since the object layer may give back
// the server's last reference on a worker thread after this object has gone.
// StopEvents cuts the sink off and waits for an event already under way; a derived
// class that handles events calls it in its destructor, and the destructor here
// calls it in any case.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "kelv/log/debuglogger.h"
#include "kelv/sync/kelvcriticalsection.h"
#include "outside_server/pelk_communication.h"
#include "pelkproxy/pelk_codes.h"

namespace nsKelvPelkProxy {

class CPelkCommunication : public IPelkCommunicationEvent {
 public:
  // The sink's identifier and the cookie that means "not advised".
  static constexpr int kSinkId = 100;
  static constexpr DWORD kNotAdvised = 0xFEFEFEFE;

  CPelkCommunication();
  CPelkCommunication(const CPelkCommunication&) = delete;
  CPelkCommunication& operator=(const CPelkCommunication&) = delete;
  virtual ~CPelkCommunication();

  // The sink: IUnknown, IDispatch and the event interface; the object lives as
  // long as its owner, so the count is not kept (the server holds EventSink).
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT* count) override;
  // The event dispatch: DISPID 1 calls OnPelkDataArrival; any other is answered
  // with success and ignored.
  HRESULT Invoke(LONG dispid, BSTR queue, LONG* ret) override;

  virtual LONG OnPelkDataArrival(BSTR queue) = 0;

  std::int32_t Open(const TCHAR* user, const TCHAR* deviceName, std::int16_t access, std::int16_t telegramType);
  std::int32_t Close();
  bool IsOpen() const { return m_IsOpen; }
  bool HasPelkConnection();

  std::int32_t Send(const TCHAR* header, const TCHAR* data, BSTR* handle, std::int32_t timeout, std::int32_t* status);
  std::int32_t SendOne(const TCHAR* headerData, BSTR* handle, std::int32_t timeout, std::int32_t* status);
  std::int32_t SendCheck(const TCHAR* handle, std::int32_t timeout, std::int32_t* status);
  std::int32_t SendAcknowledge(const TCHAR* handle);
  std::int32_t SendAcknowledgeNeg(const TCHAR* handle, std::int32_t number, const TCHAR* text);
  std::int32_t Receive(BSTR* header, BSTR* data, const TCHAR* name, std::int32_t timeout, std::int32_t* status);
  std::int32_t ReceiveWithoutAck(BSTR* header, BSTR* data, const TCHAR* name, std::int32_t timeout,
                                 std::int32_t* status);
  std::int32_t ReceiveOne(BSTR* headerData, const TCHAR* name, std::int32_t timeout, std::int32_t* status);
  std::int32_t ReceiveOneWithoutAck(BSTR* headerData, const TCHAR* name, std::int32_t timeout, std::int32_t* status);
  std::int32_t Reset(const TCHAR* handle);
  std::int32_t CreateReceiveQueue(BSTR* queue);
  std::int32_t DeleteReceiveQueue(const TCHAR* queue);
  std::int32_t SetReceiveQueueFilter(const TCHAR* queue, const TCHAR* filter);
  std::int32_t GetCategory(std::int32_t category);
  std::int32_t IsUnicodeDevice(std::int16_t* unicode);
  std::int32_t SetParam(std::int32_t number, const TCHAR* text);
  std::int32_t Error(std::int32_t* error, std::int32_t* systemError, BSTR* text);
  std::int32_t ErrorHeaderData(std::int32_t* error, std::int32_t* systemError, BSTR* text, BSTR* header, BSTR* data);

 protected:
  // No event reaches this object any more; returns once the events under way have
  // ended (but for one on the calling thread). Called without the locks held.
  void StopEvents();

  nsKelvUtilities::CKelvCriticalSection& Lock() { return *m_pLock; }
  nsKelvUtilities::CKelvCriticalSection& SpontaneousLock() { return *m_pSpontaneousLock; }
  nsKelvUtilities::CDebugLogger* Logger() const { return m_pLogger; }

 private:
  void InitVars();
  // Creates the server object; logs a failure other than E_NOINTERFACE.
  void CreateServer();
  // Runs `work` under the lock, turning a failed call into its status code (and
  // letting go of a server that is gone) and an exception into -10004.
  template <typename Work>
  std::int32_t Guarded(const TCHAR* function, Work&& work);
  std::int32_t OpenOnce(const TCHAR* user, const TCHAR* deviceName, std::int16_t access, std::int16_t telegramType);
  void Advise();
  void Unadvise();

  class EventSink;
  // Counted: one reference is this object's, the others the object layer's.
  EventSink* m_pSink = nullptr;
  DWORD m_Cookie = kNotAdvised;
  std::atomic<bool> m_IsOpen{false};
  platform::ComPtr<IPelkCommunication> m_pServer;
  nsKelvUtilities::CDebugLogger* m_pLogger = nullptr;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pLock;
  std::unique_ptr<nsKelvUtilities::CKelvCriticalSection> m_pSpontaneousLock;
};

}  // namespace nsKelvPelkProxy
