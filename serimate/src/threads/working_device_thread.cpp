/*
 * Runs the device operations one after another on a worker thread. HandleCommand collects single
 * values into members, and a later button command works with them, so a sender must queue the
 * values before the button. Reading, writing, password and reboot each have a server form (names
 * ending in Pelk) and a driver form; m_Mode chooses. The server form exchanges readable lists
 * split by '|', the driver form hex telegrams. Answers return as commands on the controller queue,
 * together with the interface mode the dialog is to take and, for the buttons other than the test,
 * a return code.
 */
#include "threads/working_device_thread.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "commands/command_data_element.h"
#include "commands/command_routes.h"
#include "device/tavo_device.h"
#include "kelv/kelv_operation.h"

namespace nsSerimate {

using nsKelvUtilities::KELV_LEVEL_DEBUG;
using nsKelvUtilities::KELV_LEVEL_ERROR;
using nsKelvUtilities::KELV_LEVEL_INFO;
using nsKelvUtilities::KELV_LEVEL_TRACE;
using nsKelvUtilities::TavoNetTelegramData;

namespace {

// The most a stored password record may hold once its escapes are undone.
constexpr size_t kMaxPasswordRecord = 24;

std::uint32_t Address(const void* p) { return std::uint32_t(reinterpret_cast<std::uintptr_t>(p)); }

// Widens byte by byte, which is right for ASCII only; here it gets digits, a minus sign and hex
// letters.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Writes the count fields of the hex telegrams. Only the low 16 bits survive: 82 gives "0052", but
// 70000 (0x11170) gives "1170".
std::u16string Hex4(size_t value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04X", unsigned(value & 0xFFFF));
  return Widen(buffer);
}

// Two upper-case hex digits per character (its low byte).
std::u16string HexOfText(const std::u16string& text) {
  // 'A' (0x41) becomes "41". The high byte is dropped, so U+20AC becomes "AC"; text outside one
  // byte has to be converted before it comes here.
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string out;
  for (char16_t c : text) {
    out.push_back(kDigits[(c >> 4) & 0xF]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

std::u16string WithoutBlanks(std::u16string text) {
  std::erase(text, u' ');
  return text;
}

// The whole text must be one decimal number. A leading minus is accepted; a plus sign, blanks, a
// trailing letter as in "12x", an empty text and a number too large for long long all give false.
bool ParseNumber(const std::u16string& text, long long& value) {
  std::string narrow(text.begin(), text.end());
  if (narrow.empty()) return false;
  auto [end, ec] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  return ec == std::errc() && end == narrow.data() + narrow.size();
}

// Both limits belong to the range, and text that isn't a number is out of range.
bool InRange(const std::u16string& text, long long low, long long high) {
  long long value = 0;
  return ParseNumber(text, value) && value >= low && value <= high;
}

bool IsLinuxOrQnx(const std::u16string& os) { return cmd::Equals(os, u"LINUX") || cmd::Equals(os, u"QNX"); }

// The fields of readable answers, split at '|'.
std::vector<std::u16string> Fields(const std::vector<std::u16string>& answers) {
  // The fields of all answers go into one list, and empty ones are kept so that positions stay
  // true: "GLA8|12||LX02" gives "GLA8", "12", "" and "LX02". An empty answer gives one empty
  // field, and a trailing '|' adds one.
  std::vector<std::u16string> fields;
  for (const auto& answer : answers) {
    size_t start = 0;
    while (start <= answer.size()) {
      size_t end = answer.find(u'|', start);
      if (end == std::u16string::npos) end = answer.size();
      fields.push_back(answer.substr(start, end - start));
      start = end + 1;
    }
  }
  return fields;
}

// The field after one equal to `code` (equal) or holding it (contains); the last wins.
bool ValueAfter(const std::vector<std::u16string>& fields, std::u16string_view code, bool contains,
                std::u16string& value) {
  // The last field can't match, as nothing follows it. Without a match `value` keeps what it held,
  // so the caller's default stands. For the fields "GLA8", " 12", "LX02" the code GLA8 yields
  // "12"; with `contains`, a field such as "xSL80" also matches SL80.
  bool found = false;
  for (size_t i = 0; i + 1 < fields.size(); ++i) {
    const bool match = contains ? fields[i].find(code) != std::u16string::npos : fields[i] == code;
    if (match) {
      value = WithoutBlanks(fields[i + 1]);
      found = true;
    }
  }
  return found;
}

}  // namespace

// A clock passed in is borrowed and must outlive the thread; with null the object makes a system
// clock and owns it.
CWorkingDeviceThread::CWorkingDeviceThread(const TCHAR* name, IWorkerClock* clock) : CThread(name), m_pClock(clock) {
  if (!m_pClock) {
    m_pOwnClock = std::make_unique<CSystemWorkerClock>();
    m_pClock = m_pOwnClock.get();
  }
}

CWorkingDeviceThread::~CWorkingDeviceThread() {
  Stop(INFINITE);  // Run uses this object's members: end it before they go
  m_pLogger->Print(KELV_LEVEL_TRACE, u"CWorkingDeviceThread::~CWorkingDeviceThread", u"Delete Thread >%s<, >0x%.08X<",
                   GetName(), Address(this));
  // Overwrites a new password that was stored but not used up, before its memory is released.
  std::fill(m_NewPassword.begin(), m_NewPassword.end(), u'\0');
}

// The mode is read once, here. A device switched to the other mode later needs a new Attach before
// this thread follows.
std::int32_t CWorkingDeviceThread::Attach(TransferData* transfer) {
  if (!transfer || !transfer->pDevice) return SM_NULL_ARGUMENT;
  m_pTransferData = transfer;
  m_Mode = transfer->pDevice->GetMode();
  return SM_OK;
}

// The device must be present, since the operations use pDevice unchecked. Everything Run reads is
// set before Start, and a failed apartment join leaves the thread unstarted.
std::int32_t CWorkingDeviceThread::Init(TransferData* transfer) {
  if (!transfer || !transfer->pDevice) return SM_NULL_ARGUMENT;
  try {
    m_pLogger->Print(KELV_LEVEL_TRACE, u"CWorkingDeviceThread::Init", u"Create Thread >%s<, >0x%.08X<", GetName(),
                     Address(this));
    Attach(transfer);
    const std::int32_t joined = m_Apartment.Join(m_pLogger, u"CWorkingDeviceThread::Init");
    if (joined != SM_OK) return joined;
    Start(u"WorkingDeviceThread");
    SetPriority(kPriorityHighest);
    return SM_OK;
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, u"CWorkingDeviceThread::Init", u"Exception");
    return SM_EXCEPTION;
  }
}

// Only gives up the apartment join; the thread must have been stopped before, and the caller must
// be the thread that ran Init.
std::int32_t CWorkingDeviceThread::Exit() {
  m_Apartment.Leave();
  return SM_OK;
}

// The exit code is the result of the last command alone, because each command overwrites it, and a
// plain value command sets it to SM_OK again. StopThread in the controller passes it on.
DWORD CWorkingDeviceThread::Run() {
  static constexpr const TCHAR* kName = u"CWorkingDeviceThread::Run";
  m_pLogger->Print(KELV_LEVEL_DEBUG, kName, u">%s< started", GetName());
  std::int32_t result = SM_OK;
  while (!IsStopRequested()) {
    try {
      std::unique_ptr<CCommandDataElement> element(static_cast<CCommandDataElement*>(
          m_pTransferData->pWorkingDeviceQueue->WaitAndDequeue(SM_QUEUE_WAIT_MS)));
      if (!element) continue;
      // Both texts are copied so that the element can be freed before the work starts; a reboot
      // alone may take most of a minute.
      const std::u16string command = element->GetParam1Ptr() ? element->GetParam1Ptr() : u"";
      const std::u16string parameter = element->GetParam2Ptr() ? element->GetParam2Ptr() : u"";
      element->Delete();
      element.reset();
      result = HandleCommand(command, parameter);
    } catch (...) {
      m_pLogger->Print(KELV_LEVEL_ERROR, kName, u"Exception");
      result = SM_EXCEPTION;
    }
  }
  m_pLogger->Print(KELV_LEVEL_DEBUG, kName, u">%s< stopped", GetName());
  return DWORD(result);
}

// Value commands are stored and answered with nothing. A button command runs its operation between
// switching the marquee on and off and ends with ReturnCode. The test button leaves early and
// sends neither of these; unknown commands count as success.
std::int32_t CWorkingDeviceThread::HandleCommand(const std::u16string& command, const std::u16string& parameter) {
  const std::pair<const TCHAR*, std::u16string*> values[] = {
      {cmd::DeviceName, &m_DeviceName},         {cmd::DeviceComPort, &m_ComPort},
      {cmd::DeviceComPortConfigFile, &m_ConfigFile}, {cmd::SetTcpIpAddress, &m_Ip},
      {cmd::SetTcpIpSubnet, &m_Subnet},         {cmd::SetTcpIpGateway, &m_Gateway},
      {cmd::SetHostName, &m_HostName},          {cmd::SetNetConf, &m_NetConf},
      {cmd::SetSbusType, &m_SbusType},          {cmd::SetAddressBridge, &m_Bridge},
      {cmd::SetSystemId, &m_SystemId},          {cmd::SetSystemBus, &m_SystemBus},
      {cmd::SetDns1, &m_Dns1},                  {cmd::SetDns2, &m_Dns2}};
  for (const auto& [name, field] : values) {
    if (cmd::Equals(command, name)) {
      *field = parameter;
      return SM_OK;
    }
  }
  std::int32_t (CWorkingDeviceThread::*operation)() = nullptr;
  if (cmd::Equals(command, cmd::ButtonGetPasswd)) {
    // Switched on here for the password and below for the other operations, so it goes on exactly
    // once for each.
    Marquee(true);
    m_NewPassword = parameter;
    operation = &CWorkingDeviceThread::GetPassword;
  } else if (cmd::Equals(command, cmd::ButtonRead)) {
    operation = &CWorkingDeviceThread::GetDeviceConfiguration;
  } else if (cmd::Equals(command, cmd::ButtonWrite)) {
    operation = &CWorkingDeviceThread::SetDeviceConfiguration;
  } else if (cmd::Equals(command, cmd::ButtonReboot)) {
    operation = &CWorkingDeviceThread::Reboot;
  } else if (cmd::Equals(command, cmd::ButtonTest)) {
    return Test();
  } else {
    return SM_OK;  // "Control_Test", "SwitchControls" and anything else: nothing to do
  }
  if (operation != &CWorkingDeviceThread::GetPassword) Marquee(true);
  std::int32_t result;
  // Caught here and not left to Run, so that the marquee is switched off and a return code reaches
  // the dialog after an exception too.
  try {
    result = (this->*operation)();
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, u"CWorkingDeviceThread::Run", u"Exception");
    result = SM_EXCEPTION;
  }
  Marquee(false);
  SendGuiEvent(cmd::ReturnCode, result);
  return result;
}

void CWorkingDeviceThread::Marquee(bool on) { SendGuiEvent(cmd::ProcessBar_SetMarquee, on ? u"1" : u"0"); }

// Used for everything the dialog is told. The element is marked for the dialog, and the controller
// thread turns it into a window message, so this thread never touches the window itself.
std::int32_t CWorkingDeviceThread::SendGuiEvent(const TCHAR* command, const std::u16string& text) {
  static constexpr const TCHAR* kName = u"CWorkingDeviceThread::SendGuiEvent";
  auto* queue = m_pTransferData ? m_pTransferData->pControllerQueue : nullptr;
  if (!queue || !command) {
    m_pLogger->Print(KELV_LEVEL_ERROR, kName,
                     u"Can't delegate to controller, pointer status: m_pTransferData->pControllerQueue = >0x%.08X<, "
                     u"pParam1 = >0x%.08X<",
                     Address(queue), Address(command));
    return SM_NULL_ARGUMENT;
  }
  try {
    auto element = std::make_unique<CCommandDataElement>(command, text.c_str(), kToDialog);
    m_pLogger->Print(KELV_LEVEL_TRACE, kName,
                     u"Send telegram (Command >%s<, Param: >%s<) to Thread 'TavoControllerThread': >0x%.08X<", command,
                     text.c_str(), Address(element.get()));
    // Released only for the call, once the log line has read the element; from here the controller
    // thread may free it at any time.
    queue->Enqueue(element.release());
    return SM_OK;
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, kName, u"Exception");
    return SM_EXCEPTION;
  }
}

// The number travels as decimal text, SM_NULL_ARGUMENT for example as "-10003".
std::int32_t CWorkingDeviceThread::SendGuiEvent(const TCHAR* command, std::int32_t number) {
  return SendGuiEvent(command, Widen(std::to_string(number)));
}

// Resets what the dialog shows by sending empty values. The members that hold the values for the
// next write are not changed.
void CWorkingDeviceThread::ClearData() {
  SendGuiEvent(cmd::SetTcpIpAddress, u"0");
  SendGuiEvent(cmd::SetTcpIpSubnet, u"0");
  SendGuiEvent(cmd::SetTcpIpGateway, u"0");
  SendGuiEvent(cmd::SetHostName, u"");
  SendGuiEvent(cmd::SetNetConf, u"");
  SendGuiEvent(cmd::SetDns1, u"0");
  SendGuiEvent(cmd::SetDns2, u"0");
  SendGuiEvent(cmd::SetSbusType, u"0");
  SendGuiEvent(cmd::SetAddressBridge, u"0");
  SendGuiEvent(cmd::SetSystemId, u"0");
  SendGuiEvent(cmd::SetSystemBus, u"0");
}

// Compares text, not numbers, so "01" or an empty text gives `otherwise`. Reading passes 0, which
// EndRead turns into 3; writing passes 3 directly.
int CWorkingDeviceThread::ModeOfNetConf(const std::u16string& netconf, int otherwise) {
  if (netconf == u"0") return 4;
  if (netconf == u"1") return 5;
  if (netconf == u"2") return 6;
  return otherwise;
}

// Values that the device wasn't asked for, such as bridge and system id below firmware 900, are
// posted as ReadValues was created.
void CWorkingDeviceThread::PostAddresses(const ReadValues& values) {
  SendGuiEvent(cmd::SetTcpIpAddress, values.ip);
  SendGuiEvent(cmd::SetTcpIpSubnet, values.subnet);
  SendGuiEvent(cmd::SetTcpIpGateway, values.gateway);
  SendGuiEvent(cmd::SetSbusType, values.busType);
  SendGuiEvent(cmd::SetAddressBridge, values.bridge);
  SendGuiEvent(cmd::SetSystemId, values.systemId);
}

int CWorkingDeviceThread::PostNetwork(const ReadValues& values, int mode) {
  SendGuiEvent(cmd::SetHostName, values.host);
  SendGuiEvent(cmd::SetNetConf, values.netconf);
  SendGuiEvent(cmd::SetDns1, values.dns1);
  SendGuiEvent(cmd::SetDns2, values.dns2);
  return ModeOfNetConf(values.netconf, mode);
}

// A read posts its values step by step, so a failure halfway leaves some of them in the dialog;
// clearing removes them and mode 0 makes the user read again. A success that has not settled on a
// mode gets 3.
std::int32_t CWorkingDeviceThread::EndRead(std::int32_t result, int& mode) {
  if (result != SM_OK) {
    mode = 0;
    ClearData();
    return result;
  }
  if (mode == 0) mode = 3;
  return SM_OK;
}

// ---- read ----

std::int32_t CWorkingDeviceThread::GetDeviceConfiguration() {
  // The order shows in the dialog: old values go first, then the controls are locked with mode 2,
  // and only after the read does the final mode open them. The mode comes back through the
  // reference, with 0 for a failed read.
  ClearData();
  SendGuiEvent(cmd::SwitchControls, u"2");
  int mode = 0;
  const std::int32_t result =
      m_Mode == kModeServer ? GetDeviceConfigurationPelk(mode) : GetDeviceConfigurationDriver(mode);
  SendGuiEvent(cmd::SwitchControls, mode);
  SendGuiEvent(cmd::ProcessBar_Reset, u"");
  return result;
}

std::int32_t CWorkingDeviceThread::ExchangePelk(const std::u16string& request, std::vector<std::u16string>& answers) {
  CTavoDevice& device = *m_pTransferData->pDevice;
  std::int32_t result = device.SendAndReceiveOnePelk(request.c_str());
  // What arrived is taken off the queue also after a failure, so no answer is
  // left for the next request.
  std::vector<std::u16string> texts;
  device.TakeReceivedData(texts);
  // Appends and does not replace, so a caller that uses the same list for a second request has to
  // clear it first.
  if (result == SM_OK) answers.insert(answers.end(), texts.begin(), texts.end());
  return result;
}

// Asks for one item and posts it at once. If the answer holds no field with the code, an empty
// text is posted and the result is still SM_OK.
std::int32_t CWorkingDeviceThread::PostOnePelk(const std::u16string& request, std::u16string_view code,
                                               const TCHAR* command) {
  std::vector<std::u16string> answers;
  const std::int32_t result = ExchangePelk(request, answers);
  if (result == SM_OK) {
    std::u16string value;
    ValueAfter(Fields(answers), code, true, value);
    SendGuiEvent(command, value);
  }
  return result;
}

// Runs up to four exchanges, each only if the ones before succeeded, and posts after each.
// Firmware from 900 on is asked for bridge, system id and bus type as well; the network values are
// asked for only from 1300 on and only on LINUX or QNX.
std::int32_t CWorkingDeviceThread::GetDeviceConfigurationPelk(int& mode) {
  CTavoDevice& device = *m_pTransferData->pDevice;
  std::int32_t result = device.OpenPelk(m_DeviceName.c_str(), false);
  if (result == SM_OK) {
    const bool full = device.GetTavoVersionPelk() >= 900;
    std::vector<std::u16string> answers;
    ReadValues values;
    result = ExchangePelk(full ? u"?LV01|GLA8|0|GLA9|0|GLAA|0|GLE0|0|GLE1|0|GW38|0|LX02"
                               : u"?LV01|GLA8|0|GLA9|0|GLAA|0|LX02",
                          answers);
    if (result == SM_OK) {
      const auto fields = Fields(answers);
      ValueAfter(fields, u"GLA8", false, values.ip);
      ValueAfter(fields, u"GLA9", false, values.subnet);
      ValueAfter(fields, u"GLAA", false, values.gateway);
      ValueAfter(fields, u"GLE0", false, values.bridge);
      ValueAfter(fields, u"GLE1", false, values.systemId);
      ValueAfter(fields, u"GW38", false, values.busType);
      PostAddresses(values);
    }
    if (result == SM_OK) result = PostOnePelk(u"?SL80|0", u"SL80", cmd::SetSystemBus);
    if (result == SM_OK) result = PostOnePelk(u"?WT20|0", u"WT20", cmd::SetMacAddress);
    if (result == SM_OK) {
      if (device.GetTavoVersionPelk() < 1300 || !IsLinuxOrQnx(device.GetOSVersionPelk())) {
        // These devices have no network configuration to report, so the mode for fixed addresses
        // is set directly.
        mode = 4;
      } else {
        // Without this the fields of the first exchange would be searched again along with the new
        // ones.
        answers.clear();
        result = ExchangePelk(u"?SV21|LX02", answers);
        if (result == SM_OK) {
          const auto fields = Fields(answers);
          ValueAfter(fields, u"ST20", true, values.host);
          ValueAfter(fields, u"SW28", true, values.netconf);
          ValueAfter(fields, u"SL30", true, values.dns1);
          ValueAfter(fields, u"SL31", true, values.dns2);
          mode = PostNetwork(values, mode);
        }
      }
    }
  }
  // Reached on all paths that return a result, a failed open included.
  device.ClosePelk();
  return EndRead(result, mode);
}

// Takes the port only as a plain number from 0 to 65535. "65536", "COM3" and an empty text all
// become 0, and the open call is made all the same.
std::int32_t CWorkingDeviceThread::OpenDriver() {
  long long port = 0;
  if (!ParseNumber(m_ComPort, port) || port < 0 || port > 0xFFFF) port = 0;
  return m_pTransferData->pDevice->OpenNative(m_DeviceName.c_str(), std::uint16_t(port), m_ConfigFile.c_str());
}

// The map holds pointers to records that the caller has to free. Each is copied into `records` and
// then deleted, also after a failed exchange, so callers may still look at the records that came
// with an error.
std::int32_t CWorkingDeviceThread::ExchangeNative(const std::u16string& request, Records& records) {
  nsKelvUtilities::CKelvIndexPointerMap map;
  const std::int32_t result = m_pTransferData->pDevice->SendAndReceiveOneNative(request.c_str(), &map);
  for (int i = 0; i < map.Size(); ++i) {
    std::int32_t index = 0;
    void* pointer = nullptr;
    if (map.Get(i, index, pointer) != 0 || !pointer) continue;
    auto* record = static_cast<TavoNetTelegramData*>(pointer);
    records.push_back(*record);
    m_pTransferData->pTavoNet->DeleteTavoNetTelegramData(&record);
  }
  // The entries now point to deleted records and must not stay in the map.
  map.Clear();
  return result;
}

// The present result goes in and whatever the device wrapper leaves in its place comes out, so one
// record can turn a good exchange into an error.
void CWorkingDeviceThread::CheckReturn(const TavoNetTelegramData& record, std::int32_t& result) {
  std::int32_t value = result;
  m_pTransferData->pDevice->CheckLgwReturnLgwDebug(&record, &value);
  result = value;
}

std::int32_t CWorkingDeviceThread::GetDeviceConfigurationDriver(int& mode) {
  CTavoDevice& device = *m_pTransferData->pDevice;
  std::int32_t result = OpenDriver();
  // Sends one request and sorts the records by command code into the wanted fields. After an
  // earlier error nothing is sent and the record list is empty, so later calls do no work. A
  // record nobody asked for goes to CheckReturn, which may end the read by changing `result`.
  auto take = [&](const std::u16string& request,
                  std::initializer_list<std::pair<std::u16string_view, std::u16string*>> wanted) {
    Records records;
    if (result == SM_OK) result = ExchangeNative(request, records);
    for (const auto& record : records) {
      m_pLogger->Print(KELV_LEVEL_TRACE, u"CWorkingDeviceThread::GetDeviceConfigurationDriver",
                       u"Received TavoNet-Command: >%s<, Value >%s<, Dimension >%s< for device >%s<",
                       record.command.c_str(), record.value.c_str(), record.dimension.c_str(),
                       device.GetDeviceNameNative().c_str());
      bool known = false;
      for (const auto& [code, field] : wanted) {
        // Needs the exact code, and the value is stored as it came, blanks included, unlike in the
        // server form.
        if (record.command == code) {
          *field = record.value;
          known = true;
        }
      }
      if (!known) CheckReturn(record, result);
    }
  };
  ReadValues values;
  std::u16string bus, mac;
  if (result == SM_OK) {
    const bool full = device.GetTavoVersionNative() >= 900;
    take(full ? u"9051000046010024" u"02A80000000002A90000000002AA00000000"
                u"02E00000000002E100000000" u"01380000" u"4002"
              : u"9051000046010012" u"02A80000000002A90000000002AA00000000" u"4002",
         {{u"GLA8", &values.ip}, {u"GLA9", &values.subnet}, {u"GLAA", &values.gateway}, {u"GLE0", &values.bridge},
          {u"GLE1", &values.systemId}, {u"GW38", &values.busType}});
    if (result == SM_OK) PostAddresses(values);
  }
  if (result == SM_OK) {
    take(u"906C0000728000000000", {{u"SL80", &bus}});
    if (result == SM_OK) SendGuiEvent(cmd::SetSystemBus, bus);
  }
  if (result == SM_OK) {
    take(u"9054000097200000" u"0000", {{u"WT20", &mac}});
    if (result == SM_OK) SendGuiEvent(cmd::SetMacAddress, mac);
  }
  if (result == SM_OK) {
    // The same condition as in the server form, so both lead to the same mode for the same device.
    if (device.GetTavoVersionNative() < 1300 || !IsLinuxOrQnx(device.GetOSVersionNative())) {
      mode = 4;
    } else {
      take(u"9051000076210002" u"4002", {{u"ST20", &values.host}, {u"SW28", &values.netconf},
                                         {u"SL30", &values.dns1}, {u"SL31", &values.dns2}});
      if (result == SM_OK) mode = PostNetwork(values, mode);
    }
  }
  device.CloseNative();
  return EndRead(result, mode);
}

// ---- write ----

std::u16string CWorkingDeviceThread::Hex(const std::u16string& decimal, std::uint8_t width) {
  std::u16string hex;
  m_pTransferData->pUtilities->Decimal2Hex(decimal, width, hex);
  return hex;
}

// Every value must be a number that fits its item: the L items take a signed or
// unsigned 32-bit number, the bus type and network configuration 0..2. Anything
// else would put more digits into a field than it has and the device would
// misread the telegram.
bool CWorkingDeviceThread::WriteValuesValid() {
  // The range joins signed and unsigned 32-bit numbers, so -1 and 4294967295 both pass, while
  // 4294967296 is refused because it needs a ninth hex digit.
  constexpr long long kLow = -2147483648LL, kHigh = 4294967295LL;
  for (const auto* value : {&m_Ip, &m_Subnet, &m_Gateway, &m_SystemBus, &m_Bridge, &m_SystemId})
    if (!InRange(*value, kLow, kHigh)) return false;
  if (!InRange(m_SbusType, 0, 2)) return false;
  // Empty is allowed here, as it isn't yet known whether the device takes a network configuration.
  // The two write methods check again after opening the device, and there an empty one is refused
  // if it is needed.
  if (!m_NetConf.empty() && !InRange(m_NetConf, 0, 2)) return false;
  return true;
}

// Refuses incomplete or unfit values before the device is opened. Otherwise it locks the controls
// with mode 2, writes, and sends the mode that the write method found, or 0 after an error.
std::int32_t CWorkingDeviceThread::SetDeviceConfiguration() {
  std::int32_t result = SM_OK;
  if (m_Ip.empty() || m_Subnet.empty() || m_Gateway.empty() || m_SystemBus.empty() || m_Bridge.empty() ||
      m_SystemId.empty() || m_SbusType.empty() || !WriteValuesValid()) {
    result = SM_INVALID_ARGUMENT;
    SendGuiEvent(cmd::SwitchControls, u"0");
  } else {
    SendGuiEvent(cmd::SwitchControls, u"2");
    int mode = 2;
    result = m_Mode == kModeServer ? SetDeviceConfigurationPelk(mode) : SetDeviceConfigurationDriver(mode);
    SendGuiEvent(cmd::SwitchControls, result == SM_OK ? mode : 0);
  }
  // These values serve one write only: the dialog must send them again before the next one, so a
  // later write can't pick up leftovers.
  for (auto* value : {&m_Ip, &m_Subnet, &m_Gateway, &m_SystemBus, &m_Bridge, &m_SystemId, &m_SbusType})
    value->clear();
  return result;
}

// Writes in two steps, or three for an extended device, and stops at the first error. Steps
// already sent are not undone, so after a failure the device may hold part of the new settings;
// mode 0 then asks for a fresh read.
std::int32_t CWorkingDeviceThread::SetDeviceConfigurationPelk(int& mode) {
  CTavoDevice& device = *m_pTransferData->pDevice;
  std::int32_t result = device.OpenPelk(m_DeviceName.c_str(), false);
  const std::int16_t firmware = device.GetTavoVersionPelk();
  const std::u16string os = device.GetOSVersionPelk();
  // Firmware and system are known only once the device is open, which is why the kind of list is
  // chosen here and not in SetDeviceConfiguration.
  const bool extended = firmware >= 1300 && IsLinuxOrQnx(os);
  if (result == SM_OK && extended && !InRange(m_NetConf, 0, 2)) result = SM_INVALID_ARGUMENT;
  if (result == SM_OK) {
    std::u16string request;
    // The short first list leaves the addresses to the extended list: only for
    // the systems that get one, else they would never be written.
    if (extended) {
      request = u"!LV01|GLE0|" + m_Bridge + u"|GLE1|" + m_SystemId + u"|GW38|" + m_SbusType + u"|LX02";
    } else {
      request = u"!LV01|GLA8|" + m_Ip + u"|GLA9|" + m_Subnet + u"|GLAA|" + m_Gateway + u"|";
      if (firmware >= 900) request += u"GLE0|" + m_Bridge + u"|GLE1|" + m_SystemId + u"|GW38|" + m_SbusType + u"|LX02";
    }
    result = device.SendCommandPelk(request.c_str());
  }
  if (result == SM_OK) {
    mode = 3;
    result = device.SendCommandPelk((u"!SL80|" + m_SystemBus).c_str());
  }
  if (result == SM_OK) {
    if (!extended) {
      mode = 4;
    } else {
      // Host name, network configuration, name servers and addresses go in a single telegram, so
      // the addresses left out of the short first list arrive together with the configuration they
      // belong to.
      const std::u16string request = u"!SV21|ST20|" + m_HostName + u"|SW28|" + m_NetConf + u"|SL30|" + m_Dns1 +
                                     u"|SL31|" + m_Dns2 + u"|SV22|GLA8|" + m_Ip + u"|GLA9|" + m_Subnet + u"|GLAA|" +
                                     m_Gateway + u"|LX02";
      result = device.SendCommandPelk(request.c_str());
      if (result == SM_OK) mode = ModeOfNetConf(m_NetConf, 3);
    }
  }
  device.ClosePelk();
  if (result != SM_OK) mode = 0;
  return result;
}

// Follows the same steps as the server form, with hex telegrams. Numbers are turned into
// fixed-width hex, eight digits or four, because the telegrams have no separators and a shorter
// field would shift all that follows.
std::int32_t CWorkingDeviceThread::SetDeviceConfigurationDriver(int& mode) {
  CTavoDevice& device = *m_pTransferData->pDevice;
  std::int32_t result = OpenDriver();
  const std::int16_t firmware = device.GetTavoVersionNative();
  const std::u16string os = device.GetOSVersionNative();
  const bool extended = firmware >= 1300 && IsLinuxOrQnx(os);
  if (result == SM_OK && extended && !InRange(m_NetConf, 0, 2)) result = SM_INVALID_ARGUMENT;
  auto send = [&](const std::u16string& request, const TCHAR* okLine) {
    Records records;
    if (result == SM_OK) result = ExchangeNative(request, records);
    for (const auto& record : records) {
      // An LW00 record is the good answer and is only logged. Others are checked only while the
      // result is good, so the first error is the one that is kept.
      if (record.command == u"LW00")
        m_pLogger->Print(KELV_LEVEL_INFO, u"CWorkingDeviceThread::SetDeviceConfigurationDriver", okLine,
                         m_DeviceName.c_str());
      else if (result == SM_OK)
        CheckReturn(record, result);
    }
  };
  const std::u16string ip = Hex(m_Ip, 8), subnet = Hex(m_Subnet, 8), gateway = Hex(m_Gateway, 8);
  const std::u16string bridge = Hex(m_Bridge, 8), systemId = Hex(m_SystemId, 8), busType = Hex(m_SbusType, 4);
  if (result == SM_OK) {
    // The last four digits of the head equal the number of bytes that follow. 0012 is 18: three
    // addresses of 6 bytes, or 6 + 6 + 4 + 2 in the extended list. 0024 is 36: 18 + 12 + 4 + 2.
    // Whoever adds or removes an item has to change the head too.
    std::u16string request = u"D0510000";
    if (extended)  // the addresses go in the extended list (see SetDeviceConfigurationPelk)
      request += u"46010012" u"02E0" + bridge + u"02E1" + systemId + u"0138" + busType + u"4002";
    else if (firmware < 900)
      request += u"46010012" u"02A8" + ip + u"02A9" + subnet + u"02AA" + gateway;
    else
      request += u"46010024" u"02A8" + ip + u"02A9" + subnet + u"02AA" + gateway + u"02E0" + bridge + u"02E1" +
                 systemId + u"0138" + busType + u"4002";
    send(request, u"Send data LGV_SEQUENZ went ok >%s<");
  }
  if (result == SM_OK) {
    mode = 3;
    send(u"D06C0000" u"7280" + Hex(m_SystemBus, 8), u"Send data SRL_SBUS_ADDR went ok >%s<");
  }
  if (result == SM_OK) {
    if (!extended) {
      mode = 4;
    } else {
      std::u16string host = HexOfText(m_HostName);
      // The count is the length of the name without padding; an odd name gets a zero byte to end
      // on a two-byte boundary. "AB" gives 7720 0002 4142, "ABC" gives 7720 0003 414243 00.
      const std::u16string hostPart = u"7720" + Hex4(m_HostName.size()) + host + (m_HostName.size() % 2 ? u"00" : u"");
      // Counted on its own below: three times 6 bytes plus 2 is 20, so its count field reads 0014.
      const std::u16string inner = u"02A8" + ip + u"02A9" + subnet + u"02AA" + gateway + u"4002";
      std::u16string body = hostPart + u"7128" + Hex(m_NetConf, 4) + u"7230" + Hex(m_Dns1, 8) + u"7231" +
                            Hex(m_Dns2, 8) + u"7622" + Hex4(inner.size() / 2) + inner;
      std::u16string tail = u"4002";
      // The sum has to be an even number of bytes. For the host "ABC" the body has 8 + 4 + 6 + 6 +
      // 4 + 20 = 48 bytes, the tail 2; 50 is even, so no zero byte is added and the count reads
      // 0032.
      if (((body.size() + tail.size()) / 2) % 2) tail = u"00" + tail;
      send(u"D0510000" u"7621" + Hex4((body.size() + tail.size()) / 2) + body + tail,
           u"Send data SRV_NET_IP_CONFIG went ok >%s<");
      if (result == SM_OK) mode = ModeOfNetConf(m_NetConf, 3);
    }
  }
  device.CloseNative();
  if (result != SM_OK) mode = 0;
  return result;
}

// ---- password ----

std::int32_t CWorkingDeviceThread::GetPassword() {
  // Despite its name this changes the password. The record stored in the device is read and
  // decrypted to obtain m_Random, and SetPassword then encrypts the new password with that number
  // and writes it.
  SendGuiEvent(cmd::SwitchControls, u"2");
  if (m_NewPassword.empty()) {
    SendGuiEvent(cmd::SwitchControls, u"0");
    return SM_EMPTY_PASSWORD;
  }
  const std::int32_t result = m_Mode == kModeServer ? GetPasswordPelk() : GetPasswordDriver();
  std::fill(m_NewPassword.begin(), m_NewPassword.end(), u'\0');
  m_NewPassword.clear();
  SendGuiEvent(cmd::SwitchControls, u"3");
  return result;
}

// The connection is closed before the record is decrypted, and SetPassword opens a new one for
// writing.
std::int32_t CWorkingDeviceThread::GetPasswordPelk() {
  CTavoDevice& device = *m_pTransferData->pDevice;
  std::int32_t result = device.OpenPelk(m_DeviceName.c_str(), false);
  if (result == SM_OK && device.GetTavoVersionPelk() < 1100) result = SM_FIRMWARE_TOO_OLD;
  std::u16string record;
  bool found = false;
  if (result == SM_OK) {
    std::vector<std::u16string> answers;
    result = ExchangePelk(device.GetTavoVersionPelk() >= 1300 ? u"?WVDD|WW0C|82|WT25||LX02"
                                                              : u"?WVDD|WW0C|82|WT70||LX02",
                          answers);
    if (result == SM_OK) {
      const auto fields = Fields(answers);
      // Both are looked for; the second one found gives the record.
      const bool wt25 = ValueAfter(fields, u"WT25", false, record);
      const bool wt70 = ValueAfter(fields, u"WT70", false, record);
      found = wt25 || wt70;
    }
  }
  device.ClosePelk();
  if (result != SM_OK || !found) return result;
  // The readable form may carry "@xx" escapes: undo them, then bound the record.
  std::u16string decoded = record;
  m_pTransferData->pTavoNet->ConvertDriver2Hex(decoded.data());
  // The conversion works inside the buffer and each escape shrinks from three characters to one,
  // so "12@xx" ends after three. The string object still has the old length and must be cut at the
  // terminator, or the leftovers would be decrypted too.
  decoded.resize(std::char_traits<char16_t>::length(decoded.c_str()));
  // A record of exactly 24 characters is still accepted.
  if (decoded.size() > kMaxPasswordRecord) {
    m_pLogger->Print(KELV_LEVEL_ERROR, u"CWorkingDeviceThread::GetPasswordPelk",
                     u"Stored password record too long: >%ld< characters", std::int32_t(decoded.size()));
    return SM_INVALID_ARGUMENT;
  }
  std::u16string password;
  // Only m_Random is wanted; the old password is overwritten unused. A failed decryption sets it
  // to 0, which both write methods refuse, so a number from an earlier run can't be used by
  // mistake.
  if (m_pTransferData->pCrypt->DecryptText(decoded, password, &m_Random) != SM_OK) m_Random = 0;
  std::fill(decoded.begin(), decoded.end(), u'\0');
  std::fill(password.begin(), password.end(), u'\0');
  return SetPassword();
}

// The driver form needs no escape handling and takes the value without blanks. Among several
// matching records the last one counts, and all other records go to CheckReturn, whose error ends
// the operation before anything is decrypted.
std::int32_t CWorkingDeviceThread::GetPasswordDriver() {
  CTavoDevice& device = *m_pTransferData->pDevice;
  std::int32_t result = OpenDriver();
  if (result == SM_OK && device.GetTavoVersionNative() < 1100) result = SM_FIRMWARE_TOO_OLD;
  std::u16string record;
  bool found = false;
  if (result == SM_OK) {
    Records records;
    result = ExchangeNative(device.GetTavoVersionNative() >= 1300 ? u"9051000096DD000A910C00529725" u"00004002"
                                                                  : u"9051000096DD000A910C00529770" u"00004002",
                            records);
    for (const auto& r : records) {
      if (r.command.starts_with(u"WT70") || r.command.starts_with(u"WT25")) {
        record = WithoutBlanks(r.value);
        found = true;
      } else {
        CheckReturn(r, result);
      }
    }
  }
  device.CloseNative();
  if (result != SM_OK || !found) return result;
  std::u16string password;
  if (m_pTransferData->pCrypt->DecryptText(record, password, &m_Random) != SM_OK) m_Random = 0;
  std::fill(record.begin(), record.end(), u'\0');
  std::fill(password.begin(), password.end(), u'\0');
  return SetPassword();
}

// Overwrites and empties the new password after success, error and exception alike, so each change
// needs the password sent anew.
std::int32_t CWorkingDeviceThread::SetPassword() {
  std::int32_t result = SM_OK;
  try {
    if (m_Mode == kModeServer) result = SetPasswordPelk();
    else if (m_Mode == kModeSerial) result = SetPasswordDriver();
  } catch (...) {
    result = SM_EXCEPTION;
  }
  std::fill(m_NewPassword.begin(), m_NewPassword.end(), u'\0');
  m_NewPassword.clear();
  return result;
}

std::int32_t CWorkingDeviceThread::SetPasswordPelk() {
  if (m_Random == 0) return SM_INVALID_ARGUMENT;
  std::u16string crypted;
  // CryptText takes the number by pointer; the copy keeps m_Random as it was read from the device.
  std::int32_t random = m_Random;
  // Encrypted before the device is opened, so a failure here needs no connection. The driver form
  // can't do this, as it must first ask the device for its code page.
  std::int32_t result = m_pTransferData->pCrypt->CryptText(m_NewPassword, crypted, &random);
  if (result != SM_OK) return result;
  CTavoDevice& device = *m_pTransferData->pDevice;
  result = device.OpenPelk(m_DeviceName.c_str(), false);
  if (result == SM_OK && device.GetTavoVersionPelk() < 1100) result = SM_FIRMWARE_TOO_OLD;
  if (result == SM_OK) {
    // The item depends on the firmware and has to match the one GetPasswordPelk asked for: WT25
    // from 1300 on, WT70 from 1100 to 1299.
    const std::u16string item = device.GetTavoVersionPelk() >= 1300 ? u"WT25" : u"WT70";
    result = device.SendCommandPelk((u"!WVDD|WW0C|82|" + item + u"|" + crypted + u"|LX02").c_str());
  }
  device.ClosePelk();
  return result;
}

std::int32_t CWorkingDeviceThread::SetPasswordDriver() {
  if (m_Random == 0) return SM_INVALID_ARGUMENT;
  CTavoDevice& device = *m_pTransferData->pDevice;
  std::int32_t result = OpenDriver();
  if (result == SM_OK && device.GetTavoVersionNative() < 1100) result = SM_FIRMWARE_TOO_OLD;
  if (result == SM_OK) {
    std::u16string password = m_NewPassword;
    if (device.GetCodepage() == 8) {
      // A UTF-8 device takes the password's UTF-8 bytes, one character each.
      std::string utf8;
      m_pTransferData->pUtilities->UTF16_2_UTF8(m_NewPassword, utf8);
      password.assign(utf8.begin(), utf8.end());
      // Where char is signed, the assignment above widens the byte 0xC3 to 0xFFC3; this brings it
      // back to 0x00C3. The letter U+00E4 thus becomes the two characters 0x00C3 and 0x00A4.
      for (auto& c : password) c = char16_t(static_cast<unsigned char>(c));
      std::fill(utf8.begin(), utf8.end(), '\0');
    }
    std::u16string crypted;
    std::int32_t random = m_Random;
    result = m_pTransferData->pCrypt->CryptText(password, crypted, &random);
    std::fill(password.begin(), password.end(), u'\0');
    if (result == SM_OK) {
      const std::u16string item = device.GetTavoVersionNative() >= 1300 ? u"9725" : u"9770";
      // HexOfText gives one byte for each character, so the number of characters is also the
      // number of bytes in the count field.
      std::u16string body = u"910C0052" + item + Hex4(crypted.size()) + HexOfText(crypted);
      std::u16string tail = u"4002";
      // Here the length does vary. With 11 encrypted characters the body has 4 + 2 + 2 + 11 = 19
      // bytes and the tail 2; 21 is odd, so a zero byte goes before the tail and the count becomes
      // 22, written 0016.
      if (((body.size() + tail.size()) / 2) % 2) tail = u"00" + tail;
      Records records;
      result = ExchangeNative(u"D0510000" u"96DD" + Hex4((body.size() + tail.size()) / 2) + body + tail, records);
      for (const auto& record : records) {
        if (record.command == u"LW00")
          m_pLogger->Print(KELV_LEVEL_INFO, u"CWorkingDeviceThread::SetPasswordDriver",
                           u"Send data WZV_PASSWD went ok >%s<", m_DeviceName.c_str());
        else
          CheckReturn(record, result);
      }
      // The body holds the encrypted password in hex and is overwritten before it is released.
      std::fill(body.begin(), body.end(), u'\0');
    }
  }
  device.CloseNative();
  return result;
}

// ---- reboot and test ----

std::int32_t CWorkingDeviceThread::Reboot() {
  // Ends in mode 0 whatever happened, so the user has to read the restarted device again. The
  // exception is caught here because the controls would otherwise stay locked in mode 2.
  SendGuiEvent(cmd::SwitchControls, u"2");
  std::int32_t result;
  try {
    result = m_Mode == kModeServer ? RebootPelk() : RebootDriver();
  } catch (...) {
    m_pLogger->Print(KELV_LEVEL_ERROR, u"CWorkingDeviceThread::Reboot", u"Exception");
    result = SM_EXCEPTION;
  }
  SendGuiEvent(cmd::SwitchControls, u"0");
  return result;
}

std::int32_t CWorkingDeviceThread::RebootPelk() {
  CTavoDevice& device = *m_pTransferData->pDevice;
  // This result survives only if a stop request ends the first wait. Otherwise each attempt to
  // reopen replaces it, so success means that the device answers again, not that the request was
  // accepted.
  std::int32_t result = device.RebootPelk();
  // A stop request (the program closing) ends the waits and the attempts.
  if (m_pClock->Wait(SM_REBOOT_WAIT_MS, GetStopEvent())) return result;
  // Up to five attempts with 5 s after each failed one: with the 30 s before, the waits add up to
  // 55 s at most, not counting the time the open calls take.
  for (int attempt = 0; attempt < SM_REOPEN_ATTEMPTS; ++attempt) {
    result = device.OpenPelk(m_DeviceName.c_str(), true);
    if (result == SM_OK) {
      device.ClosePelk();
      break;
    }
    if (m_pClock->Wait(SM_REOPEN_WAIT_MS, GetStopEvent())) break;
  }
  return result;
}

// Returns as soon as the request is made, without waiting for the device to come back as the
// server form does.
std::int32_t CWorkingDeviceThread::RebootDriver() { return m_pTransferData->pDevice->RebootNative(); }

// Calls the read and write methods directly, so the dialog sees their mode changes and values. The
// first error ends it, and a stop request is noticed between two rounds.
std::int32_t CWorkingDeviceThread::Test() {
  std::int32_t result = SM_OK;
  for (int round = 0; round < 1001 && !IsStopRequested(); ++round) {
    result = GetDeviceConfiguration();
    if (result != SM_OK) break;
    result = SetDeviceConfiguration();
    if (result != SM_OK) break;
  }
  return result;
}

}  // namespace nsSerimate
