// The USB link (see tavo_link_usb.h).
#include "links/usb/tavo_link_usb.h"
#include "linkhost/tavo_driver_results.h"

#include "platform/usb.h"
#include "device/tavo_device.h"
#include "links/link_device_directory.h"
#include "tavo_error_log.h"
#include "links/tavo_link_factory.h"
#include "device/tavo_log_device.h"
#include "links/usb/usb_receiver.h"
#include "links/usb/usb_sender.h"

// Finds the USB printer that belongs to one configured device and runs a sender and a receiver on
// its pipes. Init walks the present interface paths, OpenPipes fetches an identification from each
// candidate, Accept decides on it, and the threads start only for the accepted one. Sender and
// receiver share the signal event, which the sender sets after a write. The device path has its
// own lock because other devices' starts read it to skip printers already taken.
const platform::Guid& CTavoLinkUsb::InterfaceClass() {
  static const platform::Guid guid = *platform::guid_from_string("{EDB9A4F6-8262-4221-B88C-BC3D1ABABAEE}");
  return guid;
}

CTavoLinkUsb::CTavoLinkUsb(CTavoConfigLinkUsb* settings, CTavoLinkDeviceDirectory* devices)
    : CTavoLink(settings), settings_(settings), devices_(devices) {}

// The sender and receiver point to this link and its signal event, so their threads must end
// before the members are destroyed.
CTavoLinkUsb::~CTavoLinkUsb() { Exit(); }

std::string CTavoLinkUsb::GetIdentification() const {
  std::lock_guard guard(pathLock_);
  return devicePath_;
}

void CTavoLinkUsb::SetDevicePath(std::string path) {
  std::lock_guard guard(pathLock_);
  devicePath_ = std::move(path);
}

void CTavoLinkUsb::DropPipes() {
  receiver_.reset();
  sender_.reset();
}

// The sender comes first because its Init resets the whole device; the receiver then resets just
// its own pipe. Both pipes are open before the identification is requested, so the answer can be
// read. Neither thread runs yet: request and answer are handled on the calling thread.
WORD CTavoLinkUsb::OpenPipes(std::string* identification) {
  const std::string path = GetIdentification();
  sender_ = std::make_unique<CUsbSender>(this, path, &signal_);
  WORD rc = sender_->Init();
  if (rc == 0) {
    receiver_ = std::make_unique<CUsbReceiver>(this, path);
    receiver_->SetSignalEvent(&signal_);
    rc = receiver_->Init();
  }
  if (rc == 0) {
    const BYTE busAddress = static_cast<BYTE>(settings_ ? settings_->GetId() : 0);
    const CTavoDevice* device = GetDevice();
    const BYTE category = static_cast<BYTE>(device ? device->GetConfigDevice().GetBereich() : 0);
    rc = sender_->RequestHardwareID(busAddress, category);
    if (rc == 0) rc = receiver_->ReceiveDeviceAddr(identification);
  }
  if (rc != 0) DropPipes();
  return rc;
}

bool CTavoLinkUsb::SendNow(CTavoTel* tel) { return sender_ && sender_->SendDirect(tel); }

bool CTavoLinkUsb::Accept(const std::string& identification) {
  if (!settings_) return false;
  const std::string expected = settings_->GetHardwareID();
  // A bound section compares with case: a stored "ABC" refuses "abc", although the search before
  // binding treats the two as equal.
  if (!expected.empty()) return identification == expected;
  return settings_->CheckAndStoreHardwareID(identification.c_str());
}

WORD CTavoLinkUsb::Init() {
  const auto paths = platform::enumerate_device_interfaces(InterfaceClass());
  if (!paths) {
    TavoLogAt("CTavoLinkUsb::Init(): Cannot enumerate device interfaces", TAVO_LOG_DEBUG, true, GetDevice());
    return TAVO_RC_LINK_START;
  }
  // Also the result when the list is empty and the loop never runs.
  WORD rc = TAVO_RC_LINK_START;
  for (const std::string& path : *paths) {
    // A printer another open device holds is not ours to try.
    CTavoLink* holder = devices_ ? devices_->FindUsbLink(path.c_str()) : nullptr;
    // Skipping leaves rc alone, so Init reports the last interface really tried.
    if (holder && holder != this) continue;
    // Set before OpenPipes, which takes the path from GetIdentification.
    SetDevicePath(path);
    std::string identification;
    rc = OpenPipes(&identification);
    if (rc != 0) {
      SetDevicePath({});
      continue;
    }
    if (Accept(identification)) {
      rc = 0;
      break;
    }
    // OpenPipes left rc at 0; without this, a refused last printer would count as success with no
    // pipes open.
    rc = TAVO_RC_LINK_START;
    SetDevicePath({});
    DropPipes();
  }
  if (rc != 0) {
    TavoLogAt("CTavoLinkUsb::Init(): cannot open usb device", TAVO_LOG_DEBUG, true, GetDevice());
    return rc;
  }
  const std::string name = GetDeviceName();
  receiver_->Start(("UsbReceiver(" + name + ")").c_str());
  sender_->Start(("UsbSender(" + name + ")").c_str());
  return 0;
}

WORD CTavoLinkUsb::Exit() {
  // Both threads end before DropPipes deletes the objects they run on. The path is cleared after
  // that, so other devices do not see the printer as free while its pipes are still open.
  if (sender_) sender_->Exit();
  if (receiver_) receiver_->Stop();
  DropPipes();
  SetDevicePath({});
  StopSendQueue();
  return 0;
}

namespace {

// The USB link kind: one link per device, nothing shared between them.
class CUsbLinkKind : public CTavoLinkKind {
 public:
  explicit CUsbLinkKind(CTavoLinkDeviceDirectory& devices) : devices_(devices) {}
  CTavoLinkMade Create(CTavoConfigLink& settings) override {
    auto* usb = dynamic_cast<CTavoConfigLinkUsb*>(&settings);
    // Settings of another type give an empty result instead of a link.
    if (!usb) return {};
    return CTavoLinkMade(std::make_unique<CTavoLinkUsb>(usb, &devices_));
  }

 private:
  // Handed on to each link as a pointer, so the directory must outlive the kind and its links.
  CTavoLinkDeviceDirectory& devices_;
};

}  // namespace

void TavoRegisterUsbLink(CTavoLinkFactory& factory, CTavoLinkDeviceDirectory& devices) {
  factory.RegisterKind(TAVO_LINK_USB, std::make_shared<CUsbLinkKind>(devices));
  RegisterUsbLinkSettings();
}
