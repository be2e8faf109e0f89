// The proxy device: opening and closing, requests and answers, device facts,
// encodings, lock filters, reboot and errors.
#include "pelkproxy/device.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "log_mask.h"
#include "pelkproxy/pelk_server.h"

namespace nsKelvPelkProxy {

namespace {

// Drives one device of the communication server: opens and closes it, sends requests, collects the
// answers, learns a few device facts and explains failures. A request yields a handle and a
// status; while that status says more is waiting, ReceiveLoop fetches answers for the handle,
// converts them to the application encoding and puts them in the receive queue, where an internal
// query or an outside reader takes them out. Server work runs in DeviceGuarded under the base
// class's lock, which nested calls enter again on the same thread, so that lock must be
// re-entrant. Requests need a successful open first, and closing throws unread answers away.
#define DEV_FN(name) u"nsKelvPelkProxy::CDevice::" name

// These texts go out as request headers. The first four are sent with SendAndReceive, and the
// calling method drains the answers from the receive queue straight afterwards; the reboot text
// goes through SendRequest alone, so no answer to it is fetched.
constexpr const TCHAR* kCharacterSetRequest = u"A?GW0C";
constexpr const TCHAR* kVersionRequest = u"A?WT0C";
constexpr const TCHAR* kOSRequest = u"A?ST86";
constexpr const TCHAR* kPhysicalCheckRequest = u"A?GW20";
constexpr const TCHAR* kRebootRequest = u"A!XX0A";
// The longest a receive loop runs: a server that keeps answering "more waits"
// cannot hold the device (and its lock) for ever.
constexpr int kMaxReceivePasses = 10000;

// Accepts ASCII digits and nothing else: an empty text, a sign or a blank gives false. Callers
// rely on this before they narrow the characters to char for std::stol, which would otherwise skip
// leading blanks and accept a sign.
bool IsDigits(const std::u16string& s) {
  if (s.empty()) return false;
  for (char16_t c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Keeps empty pieces, so n separators give n + 1 entries: "a||b" gives "a", "" and "b", and an
// empty text gives one empty entry. The result therefore has at least one element, and callers
// that need a second must test the size.
std::vector<std::u16string> Split(const std::u16string& text, char16_t at) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t cut = text.find(at, start);
    // For the last piece cut is npos, which makes the count far too large; substr limits it to the
    // end of the text, so the tail needs no case of its own.
    out.push_back(text.substr(start, cut - start));
    if (cut == std::u16string::npos) return out;
    start = cut + 1;
  }
}

// "major" then the first two characters of "minor", both numeric: their digits
// joined ("7.40" gives 740, "7.4" gives 74); 0 otherwise.
std::int32_t VersionNumber(std::u16string major, std::u16string minor) {
  // Cut before the digit test, so that trailing text after two digits does no harm: "40SP1"
  // becomes "40" and passes.
  if (minor.size() > 2) minor = minor.substr(0, 2);
  if (!IsDigits(major) || !IsDigits(minor)) return 0;
  try {
    return static_cast<std::int32_t>(std::stol(std::string(major.begin(), major.end()) +
                                               std::string(minor.begin(), minor.end())));
  } catch (...) {
    // Digits too many for a long make std::stol throw out_of_range; the version then counts as
    // unknown, like an unreadable one.
    return 0;
  }
}

const TCHAR* EncodingName(std::int32_t encoding) {
  switch (encoding) {
    case PELK_ENCODING_CODEPAGE:
      return u"CODEPAGE";
    case PELK_ENCODING_UNICODE:
      return u"UNICODE";
    default:
      return u"UNDEFINED";
  }
}

// Copies by the BSTR's stored length, with an empty string for null. Handles pass through here on
// their way to methods that take a TCHAR pointer; the temporary lives to the end of the calling
// expression, long enough for the call it is an argument of.
std::u16string Text(BSTR b) { return b ? std::u16string(b, platform::SysStringLen(b)) : std::u16string(); }

}  // namespace

CDevice::CDevice() { Construct(u"ReceiveDataQueue", u"Exception: std::exception"); }

CDevice::CDevice(const TCHAR* receiveQueueName) { Construct(receiveQueueName, u"Exception: exception"); }

// Builds the members step by step and lets no failure out of the try block: what was not reached
// stays null. This is why later methods test m_pReceiveDataQueue and m_pDeviceInfo before use. The
// logger is fetched ahead of the try because the catch clauses need it.
void CDevice::Construct(const TCHAR* receiveQueueName, const TCHAR* stdExceptionText) {
  std::lock_guard lock(Lock());
  m_pLogger = nsKelvUtilities::CDebugLogger::GetInstance();
  try {
    m_pUtilities = nsKelvUtilities::CUtilities::GetInstance();
    m_pInterface = std::make_unique<nsKelvUtilities::CInterface>();
    m_pReceiveDataQueue = std::make_unique<nsKelvUtilities::CKelvPendQueue>(receiveQueueName);
    m_pSpontaneousDataQueue = new nsKelvUtilities::CKelvPendQueue(u"SpontaneousDataQueue");
    // The spontaneous queue is a raw pointer, and this flag records that the device must empty and
    // delete it. With the flag unset, Close and the destructor leave the queue and its contents to
    // the owner.
    m_OwnsSpontaneousQueue = true;
    InitApplicationEncoding();
    m_pDeviceInfo = std::make_unique<CDeviceInfo>(m_pLogger, m_pUtilities);
    // 0 stands for an unknown version and remains if the information object cannot be opened.
    // InitDeviceEncodingFromPelk then asks the server for the Unicode flag, just as it does from
    // 350 up.
    m_PelkVersion = 0;
    if (m_pDeviceInfo->Open(u"PelkProxy-Device") == 0) GetPelkVersion(&m_PelkVersion);
  } catch (const ComFailure& failure) {
    m_pLogger->Print(50, DEV_FN(u"CDevice"), u"COM-Error: Error >%ld<, Text >%s<", failure.hr,
                     ComErrorText(failure.hr).c_str());
  } catch (const std::bad_alloc&) {
    m_pLogger->Print(50, DEV_FN(u"CDevice"), u"Exception: bad_alloc");
  } catch (const std::exception&) {
    m_pLogger->Print(50, DEV_FN(u"CDevice"), stdExceptionText);
  } catch (...) {
    m_pLogger->Print(50, DEV_FN(u"CDevice"), u"Exception");
  }
}

// The order matters: close at the server, cut off the events, then free the queues. StopEvents
// waits for a running handler, so it comes before the lock is taken; a handler waiting for that
// lock would otherwise never end.
CDevice::~CDevice() {
  Close();
  // An event handler already under way finishes before the queues go; no new
  // one starts, since the sink is cut off and the device is closed.
  StopEvents();
  std::lock_guard lock(Lock());
  // Emptied again although Close does so too, because Close returns early when the device was not
  // open and a handler may have added an element in the meantime. The queue holds plain pointers,
  // and the elements are deleted in DeleteQueueContent.
  if (m_pReceiveDataQueue) DeleteQueueContent(m_pReceiveDataQueue.get());
  m_pReceiveDataQueue.reset();
  if (m_OwnsSpontaneousQueue && m_pSpontaneousDataQueue) {
    DeleteQueueContent(m_pSpontaneousDataQueue);
    delete m_pSpontaneousDataQueue;
  }
  m_pSpontaneousDataQueue = nullptr;
  m_pDeviceInfo.reset();
  m_pInterface.reset();
}

// Runs work under the lock and turns what it throws into a result: a failed server call gives its
// own negative status, another exception -10004. With nested guards the inner one does this, so
// the outer work sees an ordinary return value and must test it. Throwing is not a way to leave
// several guarded levels at once.
template <typename Work>
std::int32_t CDevice::DeviceGuarded(const TCHAR* function, Work&& work) {
  std::int32_t result;
  Lock().Enter(function);
  try {
    result = work();
  } catch (const ComFailure& failure) {
    m_pLogger->Print(50, function, u"COM-Error: Device >%s<, >%s<", GetDeviceName(),
                     ComErrorText(failure.hr).c_str());
    result = failure.hr;
  } catch (...) {
    m_pLogger->Print(50, function, u"Exception: Device >%s<", GetDeviceName());
    result = PELK_EXCEPTION;
  }
  Lock().Leave(function);
  return result;
}

// Gives a new[] array that the caller owns, in the application's encoding. Null comes back for a
// null text, a failed conversion or an undefined encoding, so callers must test the result even
// after a successful receive.
TCHAR* CDevice::Convert(BSTR text) {
  if (!text) return nullptr;
  if (m_ApplicationEncoding == PELK_ENCODING_UNICODE) return CopyBstr(text);
  if (m_ApplicationEncoding == PELK_ENCODING_CODEPAGE) {
    TCHAR* out = nullptr;
    BSTR b = text;
    if (m_pUtilities->Bstr2Tchar(&b, &out, 0) != 0) {
      // out starts as null, so this is harmless when the failed conversion set nothing, and frees
      // whatever it did leave behind.
      delete[] out;
      return nullptr;
    }
    return out;
  }
  return nullptr;
}

// Takes out whatever the receive queue holds at the moment, passes each text to use and returns
// how many elements there were. The text belongs to the element, which is deleted at the end of
// the pass, so use must copy what it wants to keep. The elements must be CTcharHeaderDataElement
// objects, since the cast is unchecked.
template <typename Use>
int CDevice::DrainReceiveQueue(Use&& use) {
  int n = 0;
  while (auto* element = m_pReceiveDataQueue->WaitAndDequeue(0)) {
    std::unique_ptr<CTcharHeaderDataElement> e(static_cast<CTcharHeaderDataElement*>(element));
    ++n;
    // An element from ReceiveResponse has a data text, one from ReceiveResponseOne a single
    // header-data text instead. Taking the first that is set lets one loop serve both kinds.
    use(e->GetDataPtr() ? e->GetDataPtr() : e->GetHeaderDataPtr());
  }
  return n;
}

// ---- opening and closing ----

const TCHAR* CDevice::GetAccessName(std::int16_t access) {
  if (access == 0) return u"Multiple";
  if (access == 1) return u"Single";
  nsKelvUtilities::CDebugLogger::GetInstance()->Print(50, DEV_FN(u"GetAccessName"),
                                                      u"You reached a point where you should never be");
  return nullptr;
}

const TCHAR* CDevice::GetTelegramTypeName(std::int16_t type) {
  if (type == 0) return u"Normal";
  if (type == 1) return u"Spontaneous";
  nsKelvUtilities::CDebugLogger::GetInstance()->Print(50, DEV_FN(u"GetTelegramTypeName"),
                                                      u"You reached a point where you should never be");
  return nullptr;
}

// The lock is held over all steps, so no other thread can slip a request in between and have its
// answers drained by the fact queries. The first failing step ends the sequence. A failure after
// _Open leaves the device open, so a result other than 0 does not by itself mean closed.
std::int32_t CDevice::Open(const TCHAR* user, const TCHAR* deviceName, std::int16_t access, std::int16_t telegramType,
                           int physicalCheck, int readCharacterSet, int skipVersion, int skipOS,
                           const TCHAR* lockFilters) {
  std::lock_guard lock(Lock());
  std::int32_t result = _Open(user, deviceName, access, telegramType, physicalCheck, lockFilters);
  // This step is opted into with exactly 1, while the two skip flags let their step run with
  // exactly 0. A value of 2 in all three would therefore run none of them.
  if (result == 0 && readCharacterSet == 1) result = CharacterSetFromTavo();
  if (result == 0 && skipVersion == 0) result = VersionFromTavo();
  if (result == 0 && skipOS == 0) result = OSFromTavo();
  return result;
}

std::int32_t CDevice::_Open(const TCHAR* user, const TCHAR* deviceName, std::int16_t access,
                            std::int16_t telegramType, int physicalCheck, const TCHAR* lockFilters) {
  // The order of the tests decides the code: a null text gives -10003 even on an open device, and
  // an open device gives -10013 even when a name is empty.
  if (!user || !deviceName) return PELK_NULL_ARGUMENT;
  if (IsOpen()) return PELK_ALREADY_OPEN;
  if (!*user || !*deviceName) return PELK_INVALID_ARGUMENT;
  std::int32_t result = DeviceGuarded(DEV_FN(u"_Open"), [&]() -> std::int32_t {
    // Facts of the previous device must be forgotten here: CharacterSetFromTavo and
    // InitDeviceEncodingFromPelk ask only while their value is undefined, and would otherwise
    // report the old device's encoding for the new one.
    m_DeviceEncodingTavo = DeviceEncoding{};
    m_DeviceEncodingPelk = PELK_ENCODING_UNDEFINED;
    // Set before the open, so that log lines of a failing open already carry the name. It stays
    // after a failure or a close, and Reboot uses it to open the device again.
    SetDeviceName(deviceName);
    m_pLogger->Print(30, DEV_FN(u"_Open"), u"Opening device >%s<, User >%s<, Access >%s<, TelegramType >%s<",
                     deviceName, user, Shown(GetAccessName(access)), Shown(GetTelegramTypeName(telegramType)));
    std::int32_t r = CPelkCommunication::Open(user, deviceName, access, telegramType);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"_Open"), u"Open() failed for device >%s<, ReturnCode >%ld<", deviceName, r);
      // Reads the error record for the log. Its own result is dropped, so the caller gets the code
      // of the call that failed.
      ErrorHeaderData(r);
      return r;
    }
    m_pLogger->Print(30, DEV_FN(u"_Open"), u"Device >%s< is open", deviceName);
    // The result is not tested: a device whose Unicode flag cannot be read still opens, with its
    // server-side encoding left undefined.
    InitDeviceEncodingFromPelk(deviceName);
    if (physicalCheck == 1) {
      r = SendAndReceive(kPhysicalCheckRequest, u"0", 10000, 10000, 1, 1);
      // The answer's content does not matter here, just that one arrived. Draining also keeps it
      // from a later reader of the queue. The count is needed beside r, because SendAndReceive can
      // answer 0 without having queued anything, for instance when the text could not be
      // converted.
      const int answers = DrainReceiveQueue([](const TCHAR*) {});
      if (r != 0 || answers == 0) {
        m_pLogger->Print(50, DEV_FN(u"_Open"), u"Cannot open device >%s< physically, ReturnCode: >%ld<", deviceName,
                         r);
        // The device did not answer: close it at the server again, so that the
        // next Open asks anew instead of finding it open.
        CPelkCommunication::Close();
        // Callers get -10012 whatever the reason was; the underlying code appears in the log line
        // above.
        return PELK_NOT_OPEN;
      }
      m_pLogger->Print(30, DEV_FN(u"_Open"), u"Device >%s< is open physically", deviceName);
    }
    // The filter result becomes the result of the open, but the device is not closed again when it
    // fails.
    if (lockFilters && *lockFilters) r = CreateLockFilters(lockFilters);
    return r;
  });
  // Translated after the guarded part, so that the log and the error lookup have seen the server's
  // own -12200, while callers get -12001.
  return result == PELK_SERVER_REFUSED ? PELK_DEVICE_REFUSED : result;
}

// Answers 0 for a device that is not open, so it may be called repeatedly, as the destructor does
// without asking first. Otherwise the answer is that of the server's close.
std::int32_t CDevice::Close() {
  if (!IsOpen()) return 0;
  return DeviceGuarded(DEV_FN(u"Close"), [&]() -> std::int32_t {
    // Must come before the base class's Close, since DeleteReceiveQueue refuses to work on a
    // closed device. Its result is ignored: a filter queue that cannot be deleted does not stop
    // the close.
    if (m_HasLockFilterQueue) DeleteReceiveQueue(m_LockFilterQueue.c_str());
    m_pLogger->Print(20, DEV_FN(u"Close"), u"Closing Device >%s<", GetDeviceName());
    const std::int32_t r = CPelkCommunication::Close();
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"Close"), u"Close() failed for device >%s<, ReturnCode >%ld<", GetDeviceName(), r);
    } else {
      m_pLogger->Print(30, DEV_FN(u"Close"), u"Device >%s< closed", GetDeviceName());
    }
    // Done even when the server's close failed. Answers not yet read are lost, so a reader must
    // take what it needs beforehand.
    if (m_pReceiveDataQueue) DeleteQueueContent(m_pReceiveDataQueue.get());
    if (m_OwnsSpontaneousQueue && m_pSpontaneousDataQueue) DeleteQueueContent(m_pSpontaneousDataQueue);
    return r;
  });
}

// Opens the device first if needed, sends the restart request and closes the device afterwards,
// also when it was open before the call. The answer is the result of the send; that of Close is
// dropped.
std::int32_t CDevice::Reboot() {
  if (!IsOpen()) {
    // A copy, because GetDeviceName points into the member that Open overwrites through
    // SetDeviceName while the argument is still in use.
    const std::u16string name = GetDeviceName();
    // Single access and normal telegrams, with the physical check, the character set, the version
    // and the operating system query all left out: the device is about to restart, and their
    // answers would not be used.
    const std::int32_t r = Open(u"Reboot-User", name.c_str(), 1, 0, 0, 0, 1, 1, nullptr);
    if (r != 0) return r;
  }
  return DeviceGuarded(DEV_FN(u"Reboot"), [&]() -> std::int32_t {
    m_pLogger->Print(30, DEV_FN(u"Reboot"), u"Restarting device: >%s<", GetDeviceName());
    OutBstr handle;
    std::int32_t status = 0;
    std::int32_t r;
    try {
      // The last argument, 0, turns the follow-up check off: a status of "check" is accepted as it
      // is, with neither SendCheck nor a reset of the request.
      r = SendRequest(kRebootRequest, u"", handle.put(), 2000, &status, 0);
    } catch (...) {
      Close();
      throw;
    }
    Close();
    return r;
  });
}

// ---- requests and answers ----

std::int32_t CDevice::SendRequest(const TCHAR* header, const TCHAR* data, BSTR* handle, std::int32_t timeout,
                                  std::int32_t* status, std::uint8_t check) {
  if (!IsOpen()) return PELK_NOT_OPEN;
  if (!header || !data) return PELK_NULL_ARGUMENT;
  return DeviceGuarded(DEV_FN(u"SendRequest"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"SendRequest"), u"Sending data to device >%s<, Header >%s<, Data >%s<",
                     GetDeviceName(), MaskedHeaderData(header).c_str(), MaskedData(header, data).c_str());
    std::int32_t r = CPelkCommunication::Send(header, data, handle, timeout, status);
    // Points into the caller's BSTR and is not a copy, so it holds only while *handle is
    // unchanged.
    const TCHAR* h = Shown(handle ? *handle : nullptr);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"SendRequest"), u"Send() failed for device >%s< Handle >%s<, Status >%ld<, ReturnCode >%ld<",
                       GetDeviceName(), h, status ? *status : 0, r);
      ErrorHeaderData(r);
      return r;
    }
    m_pLogger->Print(10, DEV_FN(u"SendRequest"), u"Send() done for device >%s< Handle >%s< - >0x%.08X<",
                     GetDeviceName(), h, Address(handle ? *handle : nullptr));
    // "Check" means the request is not settled yet. SendCheck asks once more and, if the status
    // stays the same, resets the request. A reset that works gives 1705 or -1705, not 0, so r
    // tells the caller that the request did not go through.
    if (status && *status == PELK_STATUS_CHECK && check && handle && *handle) {
      r = SendCheck(Text(*handle).c_str(), timeout, status, 1);
    }
    return r;
  });
}

std::int32_t CDevice::SendRequestOne(const TCHAR* headerData, BSTR* handle, std::int32_t timeout,
                                     std::int32_t* status, std::uint8_t check) {
  if (!IsOpen()) return PELK_NOT_OPEN;
  if (!headerData) return PELK_NULL_ARGUMENT;
  return DeviceGuarded(DEV_FN(u"SendRequestOne"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"SendRequestOne"), u"Sending data to device >%s<, HeaderData >%s<", GetDeviceName(),
                     MaskedHeaderData(headerData).c_str());
    std::int32_t r = CPelkCommunication::SendOne(headerData, handle, timeout, status);
    const TCHAR* h = Shown(handle ? *handle : nullptr);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"SendRequestOne"),
                       u"SendOne() failed for device >%s< Handle >%s<, Status >%ld<, ReturnCode >%ld<",
                       GetDeviceName(), h, status ? *status : 0, r);
      ErrorHeaderData(r);
      return r;
    }
    m_pLogger->Print(10, DEV_FN(u"SendRequestOne"), u"SendOne() done for device >%s< Handle >%s<", GetDeviceName(), h);
    if (status && *status == PELK_STATUS_CHECK && check && handle && *handle) {
      r = SendCheck(Text(*handle).c_str(), timeout, status, 1);
    }
    return r;
  });
}

// Sends and then queues the answers; it returns a code, and the texts must be taken from the
// receive queue. The nested calls guard themselves, so the catch here is for what happens between
// them, such as running out of memory while the handle is copied. OutBstr frees the handle on each
// way out.
std::int32_t CDevice::SendAndReceive(const TCHAR* header, const TCHAR* data, std::int32_t sendTimeout,
                                     std::int32_t receiveTimeout, std::uint8_t ack, std::uint8_t check) {
  if (!header || !data) return PELK_NULL_ARGUMENT;
  if (!IsOpen()) return PELK_NOT_OPEN;
  try {
    OutBstr handle;
    std::int32_t status = 0;
    std::int32_t r = SendRequest(header, data, handle.put(), sendTimeout, &status, check);
    // With "done" ReceiveLoop makes no pass and just answers 0; with "more" it starts fetching. A
    // status of "check", possible here with r == 0 when check is 0, skips receiving, and 0 is
    // returned with nothing queued.
    if (r == 0 && (status == PELK_STATUS_DONE || status == PELK_STATUS_MORE)) {
      r = ReceiveResponse(Text(handle.get()).c_str(), receiveTimeout, &status, ack, check);
    }
    return r;
  } catch (...) {
    m_pLogger->Print(50, DEV_FN(u"SendAndReceive"), u"Exception: Device >%s<", GetDeviceName());
    return PELK_EXCEPTION;
  }
}

std::int32_t CDevice::SendAndReceiveOne(const TCHAR* headerData, std::int32_t sendTimeout,
                                        std::int32_t receiveTimeout, std::uint8_t ack, std::uint8_t check) {
  if (!headerData) return PELK_NULL_ARGUMENT;
  if (!IsOpen()) return PELK_NOT_OPEN;
  try {
    OutBstr handle;
    std::int32_t status = 0;
    std::int32_t r = SendRequestOne(headerData, handle.put(), sendTimeout, &status, check);
    if (r == 0 && (status == PELK_STATUS_DONE || status == PELK_STATUS_MORE)) {
      r = ReceiveResponseOne(Text(handle.get()).c_str(), receiveTimeout, &status, ack, check);
    }
    return r;
  } catch (...) {
    m_pLogger->Print(50, DEV_FN(u"SendAndReceiveOne"), u"Exception: Device >%s<", GetDeviceName());
    return PELK_EXCEPTION;
  }
}

// Repeats the receive step while *status is "more"; the step updates that status through the
// server call. Starting from "more", answers that bring "more" and then "done" make two passes,
// queue two elements and end the loop. If the pass limit is reached, the last result comes back
// with the status still "more".
template <typename ReceiveStep>
std::int32_t CDevice::ReceiveLoop(const TCHAR* function, const TCHAR* handle, std::int32_t timeout,
                                  std::int32_t* status, std::uint8_t check, ReceiveStep&& receive) {
  if (!IsOpen()) return PELK_NOT_OPEN;
  if (!m_pReceiveDataQueue) return PELK_NULL_ARGUMENT;
  if (!handle || !status) return PELK_NULL_ARGUMENT;
  return DeviceGuarded(function, [&]() -> std::int32_t {
    std::int32_t result = 0;
    std::int32_t counter = 0;
    for (int pass = 0; *status == PELK_STATUS_MORE && pass < kMaxReceivePasses; ++pass) {
      m_pLogger->Print(10, function, u"Receiving data from device >%s< Handle >%s<", GetDeviceName(), handle);
      // The step raises counter itself after a successful receive, so the number in its log line
      // counts answers over the whole exchange.
      result = receive(counter);
      if (result != 0) {
        m_pLogger->Print(50, function, u"No data received from device >%s< Handle >%s<, Status >%ld<, ReturnCode >%ld<",
                         GetDeviceName(), handle, *status, result);
        ErrorHeaderData(result);
        // A failed receive ends the exchange: a server that keeps saying "more"
        // after a failure would otherwise hold the loop for ever.
        break;
      }
      // SendCheck may turn the status back to "more", which continues the loop, or to another
      // value, which ends it. Without check, the "check" status ends the loop and goes to the
      // caller with result 0.
      if (*status == PELK_STATUS_CHECK && check) result = SendCheck(handle, timeout, status, 1);
    }
    return result;
  });
}

std::int32_t CDevice::ReceiveResponse(const TCHAR* handle, std::int32_t timeout, std::int32_t* status,
                                      std::uint8_t ack, std::uint8_t check) {
  return ReceiveLoop(DEV_FN(u"ReceiveResponse"), handle, timeout, status, check, [&](std::int32_t& counter) {
    OutBstr header, data;
    // The handle of the request serves as the name to receive from. ack picks the variant: nonzero
    // uses the plain Receive, 0 the one that leaves the acknowledgement to the caller, for which
    // SendAck exists.
    const std::int32_t r = ack ? CPelkCommunication::Receive(header.put(), data.put(), handle, timeout, status)
                               : CPelkCommunication::ReceiveWithoutAck(header.put(), data.put(), handle, timeout, status);
    if (r != 0) return r;
    ++counter;
    TCHAR* h = Convert(header.get());
    TCHAR* d = Convert(data.get());
    // Logged before the element is queued: from then on a reader on another thread may take and
    // delete it, and h and d with it.
    m_pLogger->Print(20, DEV_FN(u"ReceiveResponse"),
                     u"Data received from device >%s< Handle >%s<, Counter >%ld<, Status >%ld<, Header >%s< - >0x%.08X<, Data >%s< - >0x%.08X<",
                     GetDeviceName(), handle, counter, *status, MaskedHeaderData(h).c_str(), Address(h),
                     MaskedData(h, d).c_str(), Address(d));
    // The element takes over both arrays. If one conversion failed, the other array has no owner
    // and is freed here. The answer is then missing from the queue, while the result stays 0 and
    // the loop goes on.
    if (h && d) {
      m_pReceiveDataQueue->Enqueue(new CTcharHeaderDataElement(h, d));
    } else {
      delete[] h;
      delete[] d;
    }
    return r;
  });
}

// The counterpart of ReceiveResponse for answers that come as one text. The element gets type 1,
// which tells DeleteQueueContent and other readers to look at the header-data field.
std::int32_t CDevice::ReceiveResponseOne(const TCHAR* handle, std::int32_t timeout, std::int32_t* status,
                                         std::uint8_t ack, std::uint8_t check) {
  return ReceiveLoop(DEV_FN(u"ReceiveResponseOne"), handle, timeout, status, check, [&](std::int32_t& counter) {
    OutBstr headerData;
    const std::int32_t r = ack ? CPelkCommunication::ReceiveOne(headerData.put(), handle, timeout, status)
                               : CPelkCommunication::ReceiveOneWithoutAck(headerData.put(), handle, timeout, status);
    if (r != 0) return r;
    ++counter;
    TCHAR* hd = Convert(headerData.get());
    m_pLogger->Print(20, DEV_FN(u"ReceiveResponseOne"),
                     u"Data received from device >%s< Handle >%s<, Counter >%ld<, HeaderData >%s< - >0x%.08X<",
                     GetDeviceName(), handle, counter, MaskedHeaderData(hd).c_str(), Address(hd));
    if (hd) m_pReceiveDataQueue->Enqueue(new CTcharHeaderDataElement(hd, 1));
    return r;
  });
}

// Does something only while *status is "check"; a null status or another value gives 0, so it can
// be called without testing first. The server call may change *status, and the caller goes on from
// the new value.
std::int32_t CDevice::SendCheck(const TCHAR* handle, std::int32_t timeout, std::int32_t* status, std::uint8_t reset) {
  if (!handle) return PELK_NULL_ARGUMENT;
  if (!IsOpen()) return PELK_NOT_OPEN;
  if (!status || *status != PELK_STATUS_CHECK) return 0;
  return DeviceGuarded(DEV_FN(u"SendCheck"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"SendCheck"), u"Calling SendCheck() for device >%s< Handle >%s<", GetDeviceName(),
                     handle);
    std::int32_t r = CPelkCommunication::SendCheck(handle, timeout, status);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"SendCheck"),
                       u"SendCheck() failed for device >%s< Handle >%s<, Status >%ld<, ReturnCode >%ld<",
                       GetDeviceName(), handle, *status, r);
      ErrorHeaderData(r);
    } else {
      m_pLogger->Print(10, DEV_FN(u"SendCheck"), u"SendCheck() done for device >%s< Handle >%s<, Status >%ld<",
                       GetDeviceName(), handle, *status);
    }
    // Tested whether or not the call succeeded, so a failed check with an unchanged status is
    // reset too. The reset's code then replaces r. With reset 0 the request stays pending and the
    // caller decides what to do with it.
    if (*status == PELK_STATUS_CHECK && reset) r = AbortRequest(handle);
    return r;
  });
}

std::int32_t CDevice::SendAck(const TCHAR* handle) {
  if (!IsOpen()) return PELK_NOT_OPEN;
  if (!handle) return PELK_NULL_ARGUMENT;
  return DeviceGuarded(DEV_FN(u"SendAck"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"SendAck"), u"Calling SendAcknowledge() to device >%s< Handle >%s<", GetDeviceName(),
                     handle);
    const std::int32_t r = CPelkCommunication::SendAcknowledge(handle);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"SendAck"), u"SendAcknowledge() failed for device >%s< Handle >%s<,  ReturnCode >%ld<",
                       GetDeviceName(), handle, r);
      ErrorHeaderData(r);
    } else {
      m_pLogger->Print(10, DEV_FN(u"SendAck"), u"SendAcknowledge() done for device >%s< Handle >%s<", GetDeviceName(),
                       handle);
    }
    return r;
  });
}

// Gives the server's code back unchanged, so success is not 0 here: callers must compare with 1705
// and -1705.
std::int32_t CDevice::AbortRequest(const TCHAR* handle) {
  if (!IsOpen()) return PELK_NOT_OPEN;
  if (!handle) return PELK_NULL_ARGUMENT;
  return DeviceGuarded(DEV_FN(u"AbortRequest"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"AbortRequest"), u"Calling Reset() for device >%s< Handle >%s<", GetDeviceName(),
                     handle);
    const std::int32_t r = CPelkCommunication::Reset(handle);
    // Either sign counts as done; other codes, 0 included, are logged as a failure and looked up
    // in the error record.
    if (r == PELK_RESET_DONE || r == -PELK_RESET_DONE) {
      m_pLogger->Print(20, DEV_FN(u"AbortRequest"), u"Reset() done for device >%s< Handle >%s<, ReturnCode >%ld<",
                       GetDeviceName(), handle, r);
    } else {
      m_pLogger->Print(50, DEV_FN(u"AbortRequest"), u"Reset() failed for device >%s< Handle >%s<, ReturnCode >%ld<",
                       GetDeviceName(), handle, r);
      ErrorHeaderData(r);
    }
    return r;
  });
}

std::int32_t CDevice::CreateReceiveQueue(BSTR* queue) {
  if (!IsOpen()) return PELK_NOT_OPEN;
  return DeviceGuarded(DEV_FN(u"CreateReceiveQueue"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"CreateReceiveQueue"), u"Calling CreateReceiveQueue() for device >%s<",
                     GetDeviceName());
    // The qualifier is needed: without it this method would call itself, as it hides the base
    // class's method of the same name. The other wrappers here follow the same pattern. The queue
    // name it yields is a BSTR for the caller to free.
    const std::int32_t r = CPelkCommunication::CreateReceiveQueue(queue);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"CreateReceiveQueue"), u"CreateReceiveQueue() failed for device >%s<, ReturnCode >%ld<",
                       GetDeviceName(), r);
      ErrorHeaderData(r);
    } else {
      m_pLogger->Print(10, DEV_FN(u"CreateReceiveQueue"),
                       u"CreateReceiveQueue() done for device >%s<, QueueName >%s< - >0x%.08X<", GetDeviceName(),
                       Shown(queue ? *queue : nullptr), Address(queue ? *queue : nullptr));
    }
    return r;
  });
}

// The open test comes first: a null name gives 0 on an open device but -10012 on a closed one.
std::int32_t CDevice::DeleteReceiveQueue(const TCHAR* queue) {
  if (!IsOpen()) return PELK_NOT_OPEN;
  if (!queue) return 0;
  return DeviceGuarded(DEV_FN(u"DeleteReceiveQueue"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"DeleteReceiveQueue"), u"Calling DeleteReceiveQueue() for device >%s<, QueueName >%s<",
                     GetDeviceName(), queue);
    const std::int32_t r = CPelkCommunication::DeleteReceiveQueue(queue);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"DeleteReceiveQueue"), u"DeleteReceiveQueue() failed for device >%s<, ReturnCode >%ld<",
                       GetDeviceName(), r);
      ErrorHeaderData(r);
    } else {
      m_pLogger->Print(10, DEV_FN(u"DeleteReceiveQueue"), u"DeleteReceiveQueue() done for device >%s<", GetDeviceName());
    }
    return r;
  });
}

std::int32_t CDevice::SetReceiveQueueFilter(const TCHAR* queue, const TCHAR* filter) {
  if (!queue && !filter) return PELK_NULL_ARGUMENT;
  if (!IsOpen()) return PELK_NOT_OPEN;
  return DeviceGuarded(DEV_FN(u"SetReceiveQueueFilter"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"SetReceiveQueueFilter"),
                     u"Calling SetReceiveQueueFilter() for device >%s<, QueueName >%s<, Filter >%s<", GetDeviceName(),
                     Shown(queue), Shown(filter));
    const std::int32_t r = CPelkCommunication::SetReceiveQueueFilter(queue, filter);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"SetReceiveQueueFilter"),
                       u"SetReceiveQueueFilter() failed for device >%s<, ReturnCode >%ld<", GetDeviceName(), r);
      ErrorHeaderData(r);
    } else {
      m_pLogger->Print(10, DEV_FN(u"SetReceiveQueueFilter"), u"SetReceiveQueueFilter() done for device >%s<",
                       GetDeviceName());
    }
    return r;
  });
}

// Fetches one text for the caller directly, past the receive queue and without a loop, so the
// caller reads *status and repeats the call itself. On failure *headerData is left untouched; on
// success it gets a new[] array to delete, or null if the conversion failed.
std::int32_t CDevice::ReceiveOneWithoutAck(TCHAR** headerData, const TCHAR* name, std::int32_t timeout,
                                           std::int32_t* status) {
  if (!IsOpen()) return PELK_NOT_OPEN;
  return DeviceGuarded(DEV_FN(u"ReceiveOneWithoutAck"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"ReceiveOneWithoutAck"), u"Calling ReceiveOneWithoutAck() for device >%s<",
                     GetDeviceName());
    OutBstr hd;
    const std::int32_t r = CPelkCommunication::ReceiveOneWithoutAck(hd.put(), name, timeout, status);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"ReceiveOneWithoutAck"),
                       u"ReceiveOneWithoutAck() failed for device >%s<, ReturnCode >%ld<", GetDeviceName(), r);
      ErrorHeaderData(r);
      // A COM status becomes -10004 here, while the server's own error numbers pass through.
      // ErrorHeaderData has already logged the exact status. The receive loop differs: it hands
      // the COM status itself back.
      return r < 0 && IsComStatus(r) ? PELK_EXCEPTION : r;
    }
    m_pLogger->Print(10, DEV_FN(u"ReceiveOneWithoutAck"), u"ReceiveOneWithoutAck() done for device >%s<",
                     GetDeviceName());
    if (headerData) *headerData = Convert(hd.get());
    return r;
  });
}

std::int32_t CDevice::ReceiveWithoutAck(TCHAR** header, TCHAR** data, const TCHAR* name, std::int32_t timeout,
                                        std::int32_t* status) {
  if (!IsOpen()) return PELK_NOT_OPEN;
  return DeviceGuarded(DEV_FN(u"ReceiveWithoutAck"), [&]() -> std::int32_t {
    m_pLogger->Print(20, DEV_FN(u"ReceiveWithoutAck"), u"Calling ReceiveWithoutAck() for device >%s<", GetDeviceName());
    OutBstr h, d;
    const std::int32_t r = CPelkCommunication::ReceiveWithoutAck(h.put(), d.put(), name, timeout, status);
    if (r != 0) {
      m_pLogger->Print(50, DEV_FN(u"ReceiveWithoutAck"), u"ReceiveWithoutAck() failed for device >%s<, ReturnCode >%ld<",
                       GetDeviceName(), r);
      ErrorHeaderData(r);
      return r < 0 && IsComStatus(r) ? PELK_EXCEPTION : r;
    }
    m_pLogger->Print(10, DEV_FN(u"ReceiveWithoutAck"), u"ReceiveWithoutAck() done for device >%s<", GetDeviceName());
    // The two texts are converted independently, and either pointer may be null if that text is
    // not wanted. One can come back null while the other is set, unlike in ReceiveResponse, which
    // then drops the pair.
    if (header) *header = Convert(h.get());
    if (data) *data = Convert(d.get());
    return r;
  });
}

// ---- queues and filters ----

std::int32_t CDevice::CreateLockFilters(const TCHAR* list) {
  if (!list) return PELK_NULL_ARGUMENT;
  if (!*list) return 0;
  return DeviceGuarded(DEV_FN(u"CreateLockFilters"), [&]() -> std::int32_t {
    // Cleared first, so that if the new queue cannot be created, Close does not try to delete one
    // left from an earlier open.
    m_LockFilterQueue.clear();
    m_HasLockFilterQueue = false;
    OutBstr queue;
    std::int32_t r = CreateReceiveQueue(queue.put());
    if (r != 0) return r;
    // The name is copied because OutBstr frees the server's text at the end of this block, while
    // Close still needs it to delete the queue. The flag is set before the filters, so Close
    // deletes the queue even if a filter is refused.
    m_LockFilterQueue = Text(queue.get());
    m_HasLockFilterQueue = true;
    // One queue carries all the filters: "A|B" leads to two calls, with "A" and then "B", on the
    // same name. Empty pieces are passed on as they are.
    for (const auto& piece : Split(list, u'|')) r = SetReceiveQueueFilter(m_LockFilterQueue.c_str(), piece.c_str());
    m_pLogger->Print(30, DEV_FN(u"CreateLockFilters"),
                     u"Spontaneous lock filter set for device >%s<, LockFilter >%s<, ReturnCode >%ld<", GetDeviceName(),
                     list, r);
    return r;
  });
}

// Deletes the elements but keeps the queue. The cast is unchecked, so whatever is put into these
// queues must be a CTcharHeaderDataElement. The device lock is held until the queue is found
// empty.
std::int32_t CDevice::DeleteQueueContent(nsKelvUtilities::CKelvPendQueue* queue) {
  if (!queue) return PELK_NULL_ARGUMENT;
  return DeviceGuarded(DEV_FN(u"DeleteQueueContent"), [&]() -> std::int32_t {
    while (auto* element = queue->WaitAndDequeue(0)) {
      std::unique_ptr<CTcharHeaderDataElement> e(static_cast<CTcharHeaderDataElement*>(element));
      // The type tells which fields were filled: other than 0 means one header-data text, 0 means
      // a separate header and data.
      if (e->GetHeaderDataTyp() != 0) {
        m_pLogger->Print(30, DEV_FN(u"DeleteQueueContent"),
                         u"Device: >%s<, deleting headerdata >%s< element from queue >%s<, Telegram >0x%.08X<",
                         GetDeviceName(), MaskedHeaderData(e->GetHeaderDataPtr()).c_str(), Shown(queue->GetQueueName()),
                         Address(e.get()));
      } else {
        m_pLogger->Print(30, DEV_FN(u"DeleteQueueContent"),
                         u"Device: >%s<, deleting header data >%s< >%s< element from queue >%s<, Telegram >0x%.08X<",
                         GetDeviceName(), MaskedHeaderData(e->GetHeaderPtr()).c_str(),
                         MaskedData(e->GetHeaderPtr(), e->GetDataPtr()).c_str(), Shown(queue->GetQueueName()),
                         Address(e.get()));
      }
    }
    return 0;
  });
}

// The device keeps ownership: the pointer ends with the device and must not be deleted. A null
// argument is allowed and makes this a test of whether the queue exists, which it does not if
// construction failed early.
std::int32_t CDevice::GetReceiveDataQueue(nsKelvUtilities::CKelvPendQueue** queue) {
  std::lock_guard lock(Lock());
  if (queue) *queue = m_pReceiveDataQueue.get();
  return m_pReceiveDataQueue ? 0 : PELK_NULL_ARGUMENT;
}

// ---- device facts ----

std::int32_t CDevice::CharacterSetFromTavo() {
  if (!IsOpen()) return PELK_NOT_OPEN;
  return DeviceGuarded(DEV_FN(u"CharacterSetFromTavo"), [&]() -> std::int32_t {
    std::int32_t r = 0;
    if (m_DeviceEncodingTavo.encoding == PELK_ENCODING_UNDEFINED) {
      r = SendAndReceive(kCharacterSetRequest, u"0", 10000, 10000, 1, 1);
      std::int32_t value = -1;
      DrainReceiveQueue([&](const TCHAR* data) {
        const std::u16string text = Shown(data);
        // Fewer than ten digits, at most 999999999, fit a long, so std::stol cannot throw here. A
        // null or non-numeric first answer leaves value at -1 and ends in the out-of-range branch
        // below.
        if (IsDigits(text) && text.size() < 10) value = static_cast<std::int16_t>(std::stol(std::string(text.begin(), text.end())));
        // "4" gives code page 4, "8" gives Unicode, and "5" fits neither and makes the result
        // -10008, which Open passes on as its own failure.
        if (value >= 0 && value <= 4) {
          m_DeviceEncodingTavo = {PELK_ENCODING_CODEPAGE, value};
        } else if (value == 8) {
          m_DeviceEncodingTavo = {PELK_ENCODING_UNICODE, 8};
        } else {
          r = PELK_INVALID_ARGUMENT;
          m_pLogger->Print(50, DEV_FN(u"CharacterSetFromTavo"), u"Return value of GW0C is out of range [0-4, 8] >%s<",
                           text.c_str());
        }
      });
    }
    if (r == 0) {
      m_pLogger->Print(30, DEV_FN(u"CharacterSetFromTavo"),
                       u"Tavo encoding for the device >%s< is >%s<, orvanta codepage >%ld<", GetDeviceName(),
                       EncodingName(m_DeviceEncodingTavo.encoding), m_DeviceEncodingTavo.codePage);
    }
    return r;
  });
}

// The answers are drained even when r reports a failure, so that none is left for the next query.
// SetTavoVersion runs once for each of them, and the last one counts. Check is 0 here, so an
// unsettled request is not reset but simply brings no answer.
std::int32_t CDevice::VersionFromTavo() {
  if (!IsOpen()) return PELK_NOT_OPEN;
  return DeviceGuarded(DEV_FN(u"VersionFromTavo"), [&]() -> std::int32_t {
    const std::int32_t r = SendAndReceive(kVersionRequest, u"0", 10000, 10000, 1, 0);
    DrainReceiveQueue([&](const TCHAR* data) { SetTavoVersion(data); });
    return r;
  });
}

std::int32_t CDevice::OSFromTavo() {
  if (!IsOpen()) return PELK_NOT_OPEN;
  return DeviceGuarded(DEV_FN(u"OSFromTavo"), [&]() -> std::int32_t {
    const std::int32_t r = SendAndReceive(kOSRequest, u"0", 10000, 10000, 1, 0);
    DrainReceiveQueue([&](const TCHAR* data) { SetOSVersion(data); });
    return r;
  });
}

// Uses the first two fields: "7.40.12" gives 740. A text without a dot, or with other characters
// in those fields, gives 0.
std::int32_t CDevice::SetTavoVersion(const TCHAR* text) {
  return DeviceGuarded(DEV_FN(u"SetTavoVersion"), [&]() -> std::int32_t {
    m_TavoVersion = 0;
    const auto fields = Split(Shown(text), u'.');
    if (fields.size() >= 2) {
      m_TavoVersion = VersionNumber(fields[0], fields[1]);
      // VersionNumber returns 0 both for unreadable text and for a real "0.0". The digit test
      // tells the two apart, so that just a version that was really read is logged.
      if (m_TavoVersion != 0 || (IsDigits(fields[0]) && IsDigits(fields[1].substr(0, 2)))) {
        m_pLogger->Print(10, DEV_FN(u"SetTavoVersion"), u"Device: >%s<, has software version: >%ld<", GetDeviceName(),
                         m_TavoVersion.load());
      }
    }
    return 0;
  });
}

// The flag keeps "no version known", which GetOSVersion shows as "---", apart from an empty text
// that the device really sent.
void CDevice::SetOSVersion(const TCHAR* text) {
  std::lock_guard lock(Lock());
  m_HasOSVersion = text != nullptr;
  m_OSVersion = text ? text : u"";
}

// Yields 0 in *number when the text cannot be had or read, and may then still return 0; callers
// must look at the number as well. "PELK 3.50.12" splits into "PELK 3", "50" and "12", loses the
// prefix and gives 350.
std::int32_t CDevice::GetPelkVersion(std::int32_t* number) {
  if (number) *number = 0;
  if (!m_pDeviceInfo) return PELK_NULL_ARGUMENT;
  try {
    TCHAR* text = nullptr;
    const std::int32_t r = m_pDeviceInfo->GetPelkVersion(&text);
    // Takes the array over before r is tested, so it is freed on the failure path and if a later
    // step throws.
    const std::unique_ptr<TCHAR[]> owned(text);
    if (r == 0 && text) {
      const auto fields = Split(text, u'.');
      if (fields.size() >= 2) {
        std::u16string major = fields[0];
        major.erase(0, major.find_first_not_of(u" \t"));
        while (major.rfind(u"PELK ", 0) == 0) major.erase(0, 5);
        std::u16string minor = fields[1];
        if (minor.size() > 2) {
          minor = minor.substr(0, 2);
          // The cut can leave a blank behind a one-digit minor, which would fail the digit test:
          // "5 beta" is cut to "5 " and then trimmed to "5". If nothing but blanks is left, npos +
          // 1 wraps to 0 and the text becomes empty.
          minor.erase(minor.find_last_not_of(u' ') + 1);
        }
        if (number) *number = VersionNumber(major, minor);
      }
    }
    return r;
  } catch (...) {
    m_pLogger->Print(50, DEV_FN(u"GetPelkVersion"), u"Exception");
    return PELK_EXCEPTION;
  }
}

// Fills in Unicode only where no encoding has been set yet. Convert depends on this: while the
// encoding is undefined it returns null for each text, and no answer would reach the queue.
std::int32_t CDevice::InitApplicationEncoding() {
  return DeviceGuarded(DEV_FN(u"InitApplicationEncoding"), [&]() -> std::int32_t {
    if (m_ApplicationEncoding == PELK_ENCODING_UNDEFINED) m_ApplicationEncoding = PELK_ENCODING_UNICODE;
    m_pLogger->Print(30, DEV_FN(u"InitApplicationEncoding"), u"Interface (application) is >%s<",
                     EncodingName(m_ApplicationEncoding));
    return 0;
  });
}

std::int32_t CDevice::InitDeviceEncodingFromPelk(const TCHAR* deviceName) {
  if (!deviceName) return PELK_NULL_ARGUMENT;
  return DeviceGuarded(DEV_FN(u"InitDeviceEncodingFromPelk"), [&]() -> std::int32_t {
    if (m_DeviceEncodingPelk != PELK_ENCODING_UNDEFINED) return 0;
    std::int16_t flag = 0;
    std::int32_t r = 0;
    // Versions 1 to 349 are not asked: flag stays 0, and the device counts as a code page one. An
    // unknown version, 0, is asked. If the call fails, the encoding remains undefined, so a later
    // call tries again.
    if (m_PelkVersion == 0 || m_PelkVersion >= 350) r = CPelkCommunication::IsUnicodeDevice(&flag);
    if (r != 0) return r;
    if (flag != 0 && flag != 1) {
      m_pLogger->Print(50, DEV_FN(u"InitDeviceEncodingFromPelk"), u"You reached a point where you should never be");
      return PELK_UNEXPECTED_FLAG;
    }
    m_DeviceEncodingPelk = flag ? PELK_ENCODING_UNICODE : PELK_ENCODING_CODEPAGE;
    m_pLogger->Print(30, DEV_FN(u"InitDeviceEncodingFromPelk"), u"HESK-Config encoding for the device >%s< is >%s<",
                     deviceName, EncodingName(m_DeviceEncodingPelk));
    return 0;
  });
}

// ---- accessors ----

const TCHAR* CDevice::GetDeviceName() {
  std::lock_guard lock(Lock());
  return m_HasDeviceName ? m_DeviceName.c_str() : u"Undefined";
}

void CDevice::SetDeviceName(const TCHAR* name) {
  std::lock_guard lock(Lock());
  m_HasDeviceName = name != nullptr;
  m_DeviceName = name ? name : u"";
}

const TCHAR* CDevice::GetOSVersion() {
  std::lock_guard lock(Lock());
  return m_HasOSVersion ? m_OSVersion.c_str() : u"---";
}

std::int32_t CDevice::GetDeviceNumber() {
  std::lock_guard lock(Lock());
  return m_DeviceNumber;
}

void CDevice::SetDeviceNumber(std::int32_t number) {
  std::lock_guard lock(Lock());
  m_DeviceNumber = number;
}

std::int32_t CDevice::GetApplicationEncoding(std::int32_t* value) {
  std::lock_guard lock(Lock());
  if (value) *value = m_ApplicationEncoding;
  return 0;
}

std::int32_t CDevice::GetDeviceEncodingPelk(std::int32_t* value) {
  std::lock_guard lock(Lock());
  if (value) *value = m_DeviceEncodingPelk;
  return 0;
}

// Both parts are copied under one lock, so the encoding and the code page belong to the same
// answer of the device.
std::int32_t CDevice::GetDeviceEncodingTavo(DeviceEncoding* value) {
  std::lock_guard lock(Lock());
  if (value) *value = m_DeviceEncodingTavo;
  return 0;
}

// ---- errors ----

std::int32_t CDevice::Error(std::int32_t code, std::int32_t* error, std::int32_t* systemError, TCHAR** text,
                            std::int32_t* isCom) {
  return ErrorHeaderData(code, error, systemError, text, nullptr, nullptr, isCom);
}

// Explains code through the out parameters, each of which may be null; the texts are new[] arrays
// for the caller. The return value says whether the explanation could be read and is not the code
// itself.
std::int32_t CDevice::ErrorHeaderData(std::int32_t code, std::int32_t* error, std::int32_t* systemError, TCHAR** text,
                                      TCHAR** header, TCHAR** data, std::int32_t* isCom) {
  return DeviceGuarded(DEV_FN(u"ErrorHeaderData"), [&]() -> std::int32_t {
    // E_FAIL, 0x80004005, has 0x800 in its top bits and is explained locally, without a call to
    // the server. -12200 is 0xFFFFD058 with 0xFFF there, so the server is asked.
    if (IsComStatus(code)) {
      const std::u16string message = ComErrorText(code);
      if (isCom) *isCom = 1;
      if (error) *error = code;
      if (systemError) *systemError = -1;
      if (text) *text = CopyText(message.c_str());
      if (header) *header = nullptr;
      if (data) *data = nullptr;
      m_pLogger->Print(50, DEV_FN(u"ErrorHeaderData"), u"COM error: ErrorNr = >%ld<, ErrorText: >%s<", code,
                       message.c_str());
      return 0;
    }
    if (isCom) *isCom = 0;
    OutBstr t, h, d;
    std::int32_t e = 0, s = 0;
    std::int32_t r;
    if (header || data) {
      // code is not handed to the server: what comes back is the error record it holds at this
      // moment. The lookup therefore belongs right after the failed call, before another server
      // call.
      r = CPelkCommunication::ErrorHeaderData(&e, &s, t.put(), h.put(), d.put());
      m_pLogger->Print(50, DEV_FN(u"ErrorHeaderData"),
                       u"PELK Error: ErrorNr: >%ld<, SystemNr: >%ld<, ErrorText: >%s<, Header: >%s<, Data: >%s<", e, s,
                       Shown(t.get()), MaskedHeaderData(h.get()).c_str(), MaskedData(h.get(), d.get()).c_str());
    } else {
      r = CPelkCommunication::Error(&e, &s, t.put());
      m_pLogger->Print(50, DEV_FN(u"Error"), u"PELK Error: ErrorNr: >%ld<, SystemNr: >%ld<, ErrorText: >%s<", e, s,
                       Shown(t.get()));
    }
    if (error) *error = e;
    if (systemError) *systemError = s;
    // Copies, because the server's texts are freed when t, h and d go out of scope at the end of
    // this block.
    if (text) *text = CopyBstr(t.get());
    if (header) *header = CopyBstr(h.get());
    if (data) *data = CopyBstr(d.get());
    return r;
  });
}

std::int32_t CDevice::Error(std::int32_t code) {
  TCHAR* text = nullptr;
  Error(code, nullptr, nullptr, &text, nullptr);
  delete[] text;
  return 0;
}

// Called for its log entry: it asks for the texts and discards them. Passing non-null header and
// data pointers selects the longer server call, so those two are logged as well. Its constant 0
// says nothing about code, and callers keep returning their own result.
std::int32_t CDevice::ErrorHeaderData(std::int32_t code) {
  TCHAR *text = nullptr, *header = nullptr, *data = nullptr;
  ErrorHeaderData(code, nullptr, nullptr, &text, &header, &data, nullptr);
  delete[] text;
  delete[] header;
  delete[] data;
  return 0;
}

}  // namespace nsKelvPelkProxy
