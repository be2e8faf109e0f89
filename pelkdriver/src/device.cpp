// The direct device: open, close, native requests, the device's own queries and
// the reboot, over the link sequence.
#include "pelkdriver/device.h"

#include <cstdlib>

namespace nsKelvPelkDriver {

using namespace nsKelvUtilities;

#define DEVICE_NAME(op) u"nsKelvPelkDriver::CDevice::" op

namespace {

// A decimal text as a 32-bit number: leading digits with an optional sign, 0 for
// an empty or non-numeric text.
std::int32_t DecimalValue(const std::u16string& text) {
  std::string narrow;
  // A character outside ASCII becomes "?", which ends the number just as a letter does: "12a"
  // gives 12 and "a12" gives 0.
  for (char16_t c : text) narrow.push_back(c < 0x80 ? char(c) : '?');
  return std::int32_t(std::strtol(narrow.c_str(), nullptr, 10));
}
}  // namespace

// The sequence brings its own serial object, but no port is touched here; that waits for Open or
// Reboot.
CDevice::CDevice() {
  m_pLogger = CDebugLogger::GetInstance();
  m_pUtilities = std::make_unique<CUtilities>();
  m_pTavoNet = std::make_unique<CTavoNet>();
  m_pCriticalSection = std::make_unique<CKelvCriticalSection>(u"Device");
  m_pSequence = std::make_unique<CSequence>();
}

// The lock is held while the members go, and the inner block ends before the lock object itself is
// destroyed. With the last reset inside the block, the hold would leave a lock that no longer
// exists.
CDevice::~CDevice() {
  {
    CKelvLockHold hold(*m_pCriticalSection, DEVICE_NAME(u"~CDevice"));
    m_pSequence.reset();  // closes an open port
    m_pTavoNet.reset();
    m_pUtilities.reset();
    m_IsOpen = false;
  }
  m_pCriticalSection.reset();
}

std::int32_t CDevice::Open(const TCHAR* deviceName, std::int16_t comPort, const TCHAR* settingsFile) {
  if (!deviceName) return PELK_NULL_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, DEVICE_NAME(u"Open"));
  return OpenLocked(deviceName, comPort, settingsFile);
}

// The part of Open that expects the "Device" lock to be held, shared with Reboot. Name and port
// number are stored before the port is tried, so they stay after a failed open and a later Reboot
// uses them. m_IsOpen rises only once the sequence has its port.
std::int32_t CDevice::OpenLocked(const TCHAR* deviceName, std::int16_t comPort, const TCHAR* settingsFile) {
  const TCHAR* name = DEVICE_NAME(u"Open");
  if (m_IsOpen) return PELK_DEVICE_OPEN;
  try {
    m_ComPort = comPort;
    m_DeviceName = deviceName;
    // Port 3 gives "\\.\COM3". Windows needs the "\\.\" prefix for ports from COM10 upwards; it
    // works for the lower ones too.
    const std::u16string portName = m_pUtilities->Format(u"\\\\.\\%s%ld", u"COM", std::int32_t(comPort));
    const std::int32_t result = m_pSequence->Init(portName.c_str(), settingsFile);
    if (result != PELK_OK) {
      m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Open() failed for device >%s< on COM-Port >%ld<, ReturnCode >%ld<",
                       m_DeviceName.c_str(), std::int32_t(comPort), result);
      return result;
    }
    m_IsOpen = true;
    m_pLogger->Print(KELV_LEVEL_INFO, name, u"Device >%s< is open on COM-Port >%ld<", m_DeviceName.c_str(),
                     std::int32_t(comPort));
    return PELK_OK;
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Exception: Device >%s<", m_DeviceName.c_str());
    return PELK_EXCEPTION;
  }
}

std::int32_t CDevice::Close() {
  if (!m_IsOpen) return PELK_OK;
  CKelvLockHold hold(*m_pCriticalSection, DEVICE_NAME(u"Close"));
  return CloseLocked();
}

// Expects the "Device" lock to be held. The test is repeated here because another thread may have
// closed the device while Close waited for the lock.
std::int32_t CDevice::CloseLocked() {
  const TCHAR* name = DEVICE_NAME(u"Close");
  if (!m_IsOpen) return PELK_OK;
  m_pLogger->Print(KELV_LEVEL_DEBUG, name, u"Closing Device >%s< on COM-Port >%ld<", m_DeviceName.c_str(),
                   std::int32_t(m_ComPort));
  const std::int32_t result = m_pSequence->Exit();
  // The flag falls whatever the sequence answered, so a failing close is reported once, the next
  // Close gives 0 and the device can be opened again.
  m_IsOpen = false;
  if (result == PELK_OK)
    m_pLogger->Print(KELV_LEVEL_INFO, name, u"Device >%s< closed on COM-Port >%ld<", m_DeviceName.c_str(),
                     std::int32_t(m_ComPort));
  else
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Close() failed for device >%s< on COM-Port >%ld<, ReturnCode >%ld<",
                     m_DeviceName.c_str(), std::int32_t(m_ComPort), result);
  return result;
}

// Send runs the whole exchange on the line; Receive only collects the stored answer text. After a
// failed exchange the sequence has closed the port, yet m_IsOpen stays true: later requests fail
// with the sequence's code until the caller runs Close and then Open. The records put into the map
// are heap objects that the caller has to free, as Query does.
std::int32_t CDevice::SendAndReceive(const TCHAR* request, CKelvIndexPointerMap* records) {
  if (!request || !records) return PELK_NULL_ARGUMENT;
  if (!m_IsOpen) return PELK_PORT_CLOSED;
  const TCHAR* name = DEVICE_NAME(u"SendAndReceive");
  CKelvLockHold hold(*m_pCriticalSection, name);
  try {
    std::int32_t result = m_pSequence->Send(request);
    if (result != PELK_OK) return result;
    std::u16string answer;
    m_pSequence->Receive(answer);
    // An empty answer counts as success without records; the parser is not called.
    if (answer.empty()) return result;
    return m_pTavoNet->ParseTavoNetTelegramHex(answer, records);
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Exception: Device >%s<", m_DeviceName.c_str());
    return PELK_EXCEPTION;
  }
}

// Runs one of the device's own requests and hands each record of the answer to `apply`. The record
// is freed right afterwards, so `apply` must copy what it wants to keep. Records are walked even
// when the result is an error, so those parsed before a failure are used and freed too.
template <typename Apply>
std::int32_t CDevice::Query(const TCHAR* name, const TCHAR* request, const TCHAR* logFormat, Apply&& apply) {
  CKelvIndexPointerMap records(1);
  const std::int32_t result = SendAndReceive(request, &records);
  const int size = records.Size();
  for (int position = 0; position < size; ++position) {
    std::int32_t index = 0;
    void* pointer = nullptr;
    if (records.Get(position, index, pointer) != 0 || !pointer) continue;
    auto* record = static_cast<TavoNetTelegramData*>(pointer);
    m_pLogger->Print(KELV_LEVEL_TRACE, name, logFormat, record->command.c_str(), record->value.c_str(),
                     record->dimension.c_str(), m_DeviceName.c_str());
    apply(*record);
    m_pTavoNet->DeleteTavoNetTelegramData(&record);
  }
  // The pointers in the map are already freed at this point; only the entries are dropped.
  records.Clear();
  return result;
}

namespace {
// Both formats take four texts in the order Query passes them: command, value, dimension, device
// name. A changed format must keep that number and order.
constexpr const TCHAR* kForDevice = u"Received TavoNet-Command: >%s<, Value >%s<, Dimension >%s< for device >%s<";
constexpr const TCHAR* kFromDevice = u"Received TavoNet-Command: >%s<, Value >%s<, Dimension >%s< from device >%s<";
}  // namespace

// The lock is taken again in SendAndReceive and SetTavoVersion, so it has to be re-entrant. The
// result tells of the exchange only: a version text that SetTavoVersion refuses leaves the version
// at 0 while this still answers 0.
std::int32_t CDevice::GetTavoVersionFromDevice() {
  const TCHAR* name = DEVICE_NAME(u"GetTavoVersionFromDevice");
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!m_IsOpen) return PELK_DEVICE_CLOSED;
  return Query(name, kFirmwareRequest, kForDevice,
               [&](const TavoNetTelegramData& record) { SetTavoVersion(record.value.c_str()); });
}

std::int32_t CDevice::GetOSVersionFromDevice() {
  const TCHAR* name = DEVICE_NAME(u"GetOSVersionFromDevice");
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!m_IsOpen) return PELK_DEVICE_CLOSED;
  // The old version is dropped before asking, so after a failed query no outdated text can pass
  // for the current one.
  m_OSVersion.clear();
  m_pLogger->Print(KELV_LEVEL_DEBUG, name, u"Get OS version from device >%s<", m_DeviceName.c_str());
  bool named = false;
  const std::int32_t result = Query(name, kOSVersionRequest, kFromDevice, [&](const TavoNetTelegramData& record) {
    if (record.command == u"ST86") {
      SetOSVersion(record.value.c_str());
      named = true;
    }
  });
  // "---" marks that no ST86 record came, also when the exchange failed. An ST86 record with an
  // empty value counts as an answer and leaves the text empty.
  if (!named) m_OSVersion = u"---";
  return result;
}

std::int32_t CDevice::GetCodepageFromDevice() {
  const TCHAR* name = DEVICE_NAME(u"GetCodepageFromDevice");
  CKelvLockHold hold(*m_pCriticalSection, name);
  if (!m_IsOpen) return PELK_DEVICE_CLOSED;
  return Query(name, kCodepageRequest, kForDevice, [&](const TavoNetTelegramData& record) {
    // "1252" gives 1252, a text without leading digits gives 0. If the answer has no record, the
    // earlier code page stays.
    m_Codepage = std::int16_t(DecimalValue(record.value));
  });
}

// Works on a closed device only: it opens the port itself, sends the reboot request and closes
// again. Name and port number are those the object holds from before. Without a settings file the
// line runs with the default parameters, whatever file the last Open was given.
std::int32_t CDevice::Reboot() {
  const TCHAR* name = DEVICE_NAME(u"Reboot");
  CKelvLockHold hold(*m_pCriticalSection, name);
  m_pLogger->Print(KELV_LEVEL_INFO, name, u"Rebooting device >%s< on COM-Port >%ld<", m_DeviceName.c_str(),
                   std::int32_t(m_ComPort));
  if (m_IsOpen) return PELK_DEVICE_OPEN;
  // A copy, because OpenLocked assigns m_DeviceName from the pointer it gets.
  const std::u16string deviceName = m_DeviceName;
  std::int32_t result = OpenLocked(deviceName.c_str(), m_ComPort, nullptr);
  if (result != PELK_OK) return result;
  result = Query(name, kRebootRequest, kForDevice, [](const TavoNetTelegramData&) {});
  // The device is closed whether or not the request succeeded; the result of the request is
  // returned, not that of the close.
  CloseLocked();
  return result;
}

std::int32_t CDevice::CheckLgwReturnLgwDebug(const TavoNetTelegramData* record, std::int32_t* value) {
  if (!record || !value) return PELK_NULL_ARGUMENT;
  if (!m_IsOpen) return PELK_PORT_CLOSED;
  try {
    // An LW01 record with an empty value sets 0, an LW03 record with an empty value leaves
    // `*value` alone. Other commands also leave it alone and still answer 0, so the caller should
    // set a start value.
    if (record->command == u"LW01" || (record->command == u"LW03" && !record->value.empty()))
      *value = DecimalValue(record->value);
    return PELK_OK;
  } catch (...) {
    return PELK_EXCEPTION;
  }
}

std::int32_t CDevice::SetDeviceName(const TCHAR* deviceName) {
  if (!deviceName) return PELK_NULL_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, DEVICE_NAME(u"SetDeviceName"));
  // The name serves the log lines and a later Reboot; an open port is not affected.
  m_DeviceName = deviceName;
  return PELK_OK;
}

std::u16string CDevice::GetDeviceName() {
  CKelvLockHold hold(*m_pCriticalSection, DEVICE_NAME(u"GetDeviceName"));
  return m_DeviceName;
}

std::int32_t CDevice::SetTavoVersion(const TCHAR* version) {
  if (!version) return PELK_NULL_ARGUMENT;
  const TCHAR* name = DEVICE_NAME(u"SetTavoVersion");
  CKelvLockHold hold(*m_pCriticalSection, name);
  try {
    // Reset first, so every refusal below leaves 0 and not the version of an earlier call.
    m_TavoVersion = 0;
    if (m_pUtilities->GetFieldCount(u".", version) < 2) return PELK_FAILED;
    const std::u16string major = m_pUtilities->GetField(u".", 0, version);
    // Only two characters of the minor part count: "13.0012" gives "13" and "00", thus 1300.
    // Fields after the second are ignored.
    const std::u16string minor = m_pUtilities->GetField(u".", 1, version).substr(0, 2);
    if (!m_pUtilities->IsNumericChars(major.c_str()) || !m_pUtilities->IsNumericChars(minor.c_str()))
      return PELK_FAILED;
    // "13" and "00" give 1300, "1" and "5" give 15; kept in 16 bits.
    m_TavoVersion = std::int16_t(DecimalValue(major + minor));
    m_pLogger->Print(KELV_LEVEL_TRACE, name, u"Softwareversion: >%ld<", std::int32_t(m_TavoVersion));
    return PELK_OK;
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, name, u"Exception");
    return PELK_EXCEPTION;
  }
}

std::int32_t CDevice::SetOSVersion(const TCHAR* version) {
  if (!version) return PELK_NULL_ARGUMENT;
  CKelvLockHold hold(*m_pCriticalSection, DEVICE_NAME(u"SetOSVersion"));
  m_OSVersion = version;
  return PELK_OK;
}

std::u16string CDevice::GetOSVersion() const {
  CKelvLockHold hold(*m_pCriticalSection, DEVICE_NAME(u"GetOSVersion"));
  // The copy is made before the hold ends, so the caller gets a text that later changes do not
  // reach.
  return m_OSVersion;
}

}  // namespace nsKelvPelkDriver
