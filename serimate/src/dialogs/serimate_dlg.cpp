// The main dialog's life (construction, initialisation, destruction), its
// settings readers and writers and the buttons that send commands. The modes,
// texts and posted records are in ui_modes.cpp, dialog_texts.cpp and
// gui_messages.cpp.
#include "dialogs/serimate_dlg.h"

#include "app/program_log.h"
#include "commands/command_routes.h"
#include "dialogs/help_dlg.h"
#include "dialogs/language_dlg.h"
#include "dialogs/ip_address_text.h"
#include "dialogs/resources.h"
#include "platform/apartment.h"
#include "platform/text.h"

namespace nsSerimate {

using namespace res;
using platform::ui::EventKind;

namespace {

constexpr size_t kHostNameMax = 255;
constexpr int kPasswordMax = 7;
constexpr std::int32_t kWrongCharacter = -13003;
constexpr std::int32_t kWrongParameter = -10008;

// The loop variable is unsigned because with a signed char a byte such as 0xE4 would be negative
// and pass the test. An empty text counts as ASCII.
bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

// The order matters: the paths come first because the log and the driver setting need the settings
// file, and the device follows the driver, which decides its mode. The controller is only created
// here; on_init_dialog hands it its data.
CSerimateDlg::CSerimateDlg(platform::ui::Ui& ui, const DeviceFactory& makeDevice, const std::string& modulePath,
                           IWorkerClock* clock)
    : Dialog(ui, IDD_SERIMATE_DIALOG) {
  const HRESULT joined = platform::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // S_OK and S_FALSE both count as joined and need a matching CoUninitialize. A failure code is
  // negative and must not be balanced, so the destructor asks this flag.
  m_ComJoined = joined >= 0;
  m_Paths = PathsOfModule(modulePath);
  m_pLogger = nsKelvUtilities::CDebugLogger::GetInstance();
  m_pUtilities = std::make_unique<nsKelvUtilities::CUtilities>();
  StartProgramLog(*m_pLogger, m_Paths.settingsFile, m_Paths.folder);

  m_pController = std::make_unique<CTavoBController>(clock);
  m_pTavoNet = std::make_unique<nsKelvUtilities::CTavoNet>();
  m_pCrypt = std::make_unique<nsKelvUtilities::CCrypt>();
  m_pTrace = std::make_unique<nsKelvUtilities::CKelvTrace>();

  m_Driver = GetDriverFromFile();
  const int mode = DeviceModeOfDriver(m_Driver);
  // An empty factory and one that returns null both end in the standard device, so m_pDevice is
  // set from here on.
  if (makeDevice) m_pDevice = makeDevice(mode);
  if (!m_pDevice) m_pDevice = std::make_unique<CTavoDevice>(mode);

  // These pointers are borrowed from the members above, so those objects must outlive the
  // controller's threads.
  m_TransferData = TransferData{};
  m_TransferData.pUtilities = m_pUtilities.get();
  m_TransferData.pLogger = m_pLogger;
  m_TransferData.pTavoNet = m_pTavoNet.get();
  m_TransferData.pCrypt = m_pCrypt.get();
  m_TransferData.pDevice = m_pDevice.get();
  // Asked of the device and not copied from `mode`, since a factory may return a device with
  // another mode.
  m_DeviceMode = m_pDevice->GetMode();

  on(EventKind::Click, IDC_LANGUAGE, [this] { OnBnClickedButtonLanguage(); });
  on(EventKind::Click, IDC_CLOSE, [this] { OnBnClickedOk(); });
  on(EventKind::Click, IDC_HELP, [this] { OnBnClickedButtonHelp(); });
  on(EventKind::Click, IDC_READ, [this] { OnBnClickedButtonReadFromDevice(); });
  on(EventKind::Click, IDC_WRITE, [this] { OnBnClickedButtonWriteToDevice(); });
  on(EventKind::Click, IDC_REBOOT, [this] { OnBnClickedButtonReboot(); });
  on(EventKind::Click, IDC_SET_PASSWORD, [this] { OnBnClickedButtonSetPasswd(); });
  on(EventKind::Click, IDC_TEST, [this] { OnBnClickedButtonTest(); });
  on(EventKind::SelChange, IDC_NET_CONF, [this] { OnCbnSelchangeComboNetConf(); });
  on(EventKind::Message, static_cast<int>(SM_WM_GUI_EVENT),
     [this](const platform::ui::Event& e) { OnMessageGui(reinterpret_cast<GuiEventData*>(e.lparam)); });
  on(EventKind::Timer, kMarqueeTimer, [this] { StepProgress(); });
}

CSerimateDlg::~CSerimateDlg() {
  // Raised before the controller is stopped, so that PostGuiEvent refuses new records while the
  // thread winds down.
  m_Closing = true;
  // The controller stops its thread and with it both workers; nothing posts after it.
  if (m_pController) m_pController->Exit();
  m_pController.reset();
  deliver_posted();  // frees the records nobody applied
  // The shared objects go only now, because TransferData lent their addresses to the controller.
  m_pTavoNet.reset();
  m_pCrypt.reset();
  m_pDevice.reset();
  m_pUtilities.reset();
  m_pTrace.reset();
  WriteStopBanner(*m_pLogger, m_Paths.settingsFile);
  // m_pLogger points to this singleton, so the stop banner has to be written first.
  nsKelvUtilities::CDebugLogger::DestroySingleton();
  if (m_ComJoined) platform::CoUninitialize();
}

bool CSerimateDlg::on_init_dialog() {
  set_image(IDC_READ, IDB_READ);
  set_image(IDC_WRITE, IDB_WRITE);
  FillFixedLists();
  SetUserInterface(0);
  m_LanguageFromFile = GetLanguageFromFile();
  m_CurrentLanguage = m_LanguageFromFile;
  SetControlLanguageText();
  limit_text(IDC_PASSWORD, kPasswordMax);
  // Hands over this dialog and the address of m_TransferData; both must stay in place until the
  // destructor has called Exit().
  m_pController->Init(this, &m_TransferData);
  FillPortList();
  set_text(IDC_VERSION, platform::utf16_to_cp1252(kProgramVersion));
  return true;
}

// The Write button sends the position in the two system bus lists as the value, so the order of
// adding counts: address 10 is at position 10, and Ethernet is type 1. Sorted as text, 10 would
// land before 2.
void CSerimateDlg::FillFixedLists() {
  reset_content(IDC_BUS_ADDRESS);
  for (int i = 0; i <= 32; ++i) add_string(IDC_BUS_ADDRESS, std::to_string(i));
  reset_content(IDC_BUS_TYPE);
  for (const char* type : {"Profibus", "Ethernet", "Bridge: Profibus-Ethernet"}) add_string(IDC_BUS_TYPE, type);
  reset_content(IDC_MODE_LEVEL);
  add_string(IDC_MODE_LEVEL, "eService");
}

// In serial mode the position is the port number less one: COM 3 is at position 2. The list is
// sorted, and only single-digit ports keep that rule; COM 10 would land between COM 1 and COM 2.
// In server mode the entries are device names.
void CSerimateDlg::FillPortList() {
  reset_content(IDC_PORT);
  if (m_DeviceMode == kModeServer) {
    for (const auto& device : m_pDevice->GetDeviceList())
      if (device) add_string(IDC_PORT, platform::utf16_to_cp1252(device->name));
    set_cur_sel(IDC_PORT, 0);
  } else {
    for (int port = 1; port <= 9; ++port) add_string(IDC_PORT, "COM " + std::to_string(port));
    set_cur_sel(IDC_PORT, GetComPortFromFile());  // outside 0..8: no selection
  }
}

// The controller thread may ask while the dialog thread sets the flag, hence the atomic.
bool CSerimateDlg::IsWindow() { return !m_Closing; }

// On false the caller still owns the record; on true it belongs to the message queue. A record
// that passes the check just as closing begins is picked up by the destructor's deliver_posted().
bool CSerimateDlg::PostGuiEvent(std::uint32_t message, std::unique_ptr<GuiEventData>& record) {
  if (m_Closing || !record) return false;
  post_message(message, 0, reinterpret_cast<std::intptr_t>(record.release()));
  return true;
}

std::string CSerimateDlg::GetLanguageFromFile() { return ReadLanguage(m_Paths.settingsFile); }
std::int32_t CSerimateDlg::GetComPortFromFile() { return ReadComPort(m_Paths.settingsFile); }
std::string CSerimateDlg::GetDriverFromFile() { return ReadDriver(m_Paths.settingsFile); }
std::int32_t CSerimateDlg::GetLogLevelFromFile() { return ReadLogLevel(m_Paths.settingsFile); }
std::int32_t CSerimateDlg::GetLogTypeFromFile() { return ReadLogType(m_Paths.settingsFile); }
void CSerimateDlg::SetComPortToFile(std::int32_t index) { WriteComPort(m_Paths.settingsFile, index); }
void CSerimateDlg::SetLanguageToFile(const std::string& language) { WriteLanguage(m_Paths.settingsFile, language); }

bool CSerimateDlg::IsGerman() const { return m_CurrentLanguage == "deutsch" || m_CurrentLanguage == "german"; }

std::int32_t CSerimateDlg::SendControlEvent(const std::u16string& command, const std::u16string* parameter) {
  return m_pController->SendControlEvent(command.c_str(), parameter ? parameter->c_str() : nullptr, kToWorker);
}

void CSerimateDlg::SendText(const TCHAR* command, const std::string& text) {
  const std::u16string parameter = platform::cp1252_to_utf16(text);
  SendControlEvent(command, &parameter);
}

void CSerimateDlg::SendNumber(const TCHAR* command, std::int64_t number) {
  SendText(command, std::to_string(number));
}

void CSerimateDlg::OnBnClickedButtonReadFromDevice() {
  ClearData();
  const int index = cur_sel(IDC_PORT);
  if (index < 0) {
    // Nothing to read from: no port or device is chosen.
    DisplayMessage(kWrongParameter, true);
    return;
  }
  // The name, port and settings path go ahead of ButtonRead, so they are sent before the read is
  // requested. Position 2 is sent as port 3.
  SendText(cmd::DeviceName, item_text(IDC_PORT, index));
  SendNumber(cmd::DeviceComPort, index + 1);
  SendText(cmd::DeviceComPortConfigFile, m_Paths.portSettingsFile);
  SendControlEvent(cmd::ButtonRead, nullptr);
}

void CSerimateDlg::OnBnClickedButtonWriteToDevice() {
  // An address is sent as a signed 32-bit number: the value 0xC0A80001 goes out as -1062731775.
  const auto address = [this](int id) {
    return static_cast<std::int64_t>(static_cast<std::int32_t>(IpAddressValue(text(id))));
  };
  // Unlike an address, this stays unsigned, up to 4294967295. Empty text, a non-digit or a larger
  // number gives 0. Testing inside the loop also keeps a very long text from overflowing the
  // 64-bit value.
  const auto number = [this](int id) -> std::int64_t {
    const std::string digits = text(id);
    std::uint64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > 0xFFFFFFFFu) return 0;  // no 32-bit number
    }
    return static_cast<std::int64_t>(value);
  };
  std::string hostName = text(IDC_HOST_NAME);
  if (hostName.size() > kHostNameMax) hostName.resize(kHostNameMax);
  // Checked before the first send, so a refused host name leaves no half-sent set of values. Only
  // the first 255 bytes count, as the name is already cut.
  if (!IsAscii(hostName)) {
    DisplayMessage(kWrongCharacter, true);
    return;
  }
  SendNumber(cmd::SetTcpIpAddress, address(IDC_ADDRESS));
  SendNumber(cmd::SetTcpIpSubnet, address(IDC_SUBNET));
  SendNumber(cmd::SetTcpIpGateway, address(IDC_GATEWAY));
  SendText(cmd::SetHostName, hostName);
  SendNumber(cmd::SetSbusType, cur_sel(IDC_BUS_TYPE));
  SendNumber(cmd::SetAddressBridge, number(IDC_BRIDGE));
  SendNumber(cmd::SetSystemId, number(IDC_SYSTEM_ID));
  SendNumber(cmd::SetSystemBus, cur_sel(IDC_BUS_ADDRESS));
  SendNumber(cmd::SetNetConf, cur_sel(IDC_NET_CONF));
  SendNumber(cmd::SetDns1, address(IDC_DNS1));
  SendNumber(cmd::SetDns2, address(IDC_DNS2));
  SendControlEvent(cmd::ButtonWrite, nullptr);
}

void CSerimateDlg::OnBnClickedButtonReboot() { SendControlEvent(cmd::ButtonReboot, nullptr); }

void CSerimateDlg::OnBnClickedButtonTest() { SendControlEvent(cmd::ButtonTest, nullptr); }

void CSerimateDlg::OnBnClickedButtonSetPasswd() {
  const std::string password = text(IDC_PASSWORD);
  if (IsAscii(password)) {
    SendText(cmd::ButtonGetPasswd, password);
  } else {
    DisplayMessage(kWrongCharacter, false);
  }
}

void CSerimateDlg::OnCbnSelchangeComboNetConf() {
  const int index = cur_sel(IDC_NET_CONF);
  // Entries 0, 1 and 2 select modes 4, 5 and 6; with no selection the mode is 0.
  SetUserInterface(index >= 0 && index <= 2 ? 4 + index : 0);
}

void CSerimateDlg::OnBnClickedButtonLanguage() {
  CSelectLanguage dialog(ui(), *this);
  if (dialog.do_modal() == platform::ui::IDOK_BUTTON) SetControlLanguageText();
}

void CSerimateDlg::OnBnClickedButtonHelp() {
  CTavoStartupHelp dialog(ui(), *this);
  dialog.do_modal();
}

void CSerimateDlg::OnBnClickedOk() {
  // Stores the list position, not the port number: COM 3 is saved as 2, the form FillPortList
  // expects.
  SetComPortToFile(cur_sel(IDC_PORT));
  end_dialog(platform::ui::IDOK_BUTTON);
}

}  // namespace nsSerimate
