// The link to a printer on USB. At start it looks through the present device
// interfaces of the printers' class, in their order, skipping those another open
// USB device holds; on each it opens the two pipes, resets the device and asks for
// its identification, and takes the first printer whose identification is the
// section's `hardwareID` (exact, letter case counts), or, when the section has
// none yet, the first whose identification no other section holds; that
// identification is then written into the section, which binds the printer to it
// for good. The taken printer's device path stays bound to this link until its
// stop. Then the receiver and the sender (usb_receiver.h, usb_sender.h) start.
//
// Results of Init: 0; 300 when the interfaces cannot be listed, none is present,
// none is taken or the last one tried failed; 1 when the receiver cannot be made;
// else the failure of the last interface tried.
//
// Threads: Init and Exit run under the device manager's lock, one at a time for
// all devices; GetIdentification may be called from other devices' starts.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "links/usb/config_link_usb.h"
#include "platform/sync.h"
#include "platform/sysinfo.h"
#include "platform/wintypes.h"
#include "links/tavo_link.h"

class CUsbSender;
class CUsbReceiver;
class CTavoLinkDeviceDirectory;
class CTavoLinkFactory;

// Control codes of the printers' USB driver.
inline constexpr DWORD TAVO_USB_ABORT_PIPES = 0x0022000C;   // abort the device's transfers, no input
inline constexpr DWORD TAVO_USB_RESET_DEVICE = 0x00220004;  // reset the device, no input
inline constexpr DWORD TAVO_USB_RESET_PIPE = 0x00220008;    // reset a pipe: 32-bit 0 send, 1 receive

class CTavoLinkUsb : public CTavoLink {
 public:
  // The device-interface class of the printers' USB interface.
  static const platform::Guid& InterfaceClass();

  // devices: where the printers other devices hold are found (null: none are).
  explicit CTavoLinkUsb(CTavoConfigLinkUsb* settings, CTavoLinkDeviceDirectory* devices = nullptr);
  ~CTavoLinkUsb() override;

  WORD Init() override;
  WORD Exit() override;
  // Makes and opens the sender and the receiver for the current device path and
  // reads the device's identification into *identification: 0, or the failing
  // step's result (both objects are then deleted).
  WORD OpenPipes(std::string* identification);

  // The device path in use, empty when none.
  std::string GetIdentification() const override;
  CTavoConfigLinkUsb* GetUsbSettings() const { return settings_; }
  INT GetBlockSize() const { return 4096; }
  CUsbSender* GetSender() const { return sender_.get(); }
  CUsbReceiver* GetReceiver() const { return receiver_.get(); }

 private:
  void SetDevicePath(std::string path);
  // Deletes the receiver and the sender (neither started).
  void DropPipes();
  bool Accept(const std::string& identification);

  CTavoConfigLinkUsb* settings_;  // not owned
  // The sender writes the telegram on the calling thread when it is idle.
  bool SendNow(CTavoTel* tel) override;

  CTavoLinkDeviceDirectory* devices_;  // not owned; null: no other device holds a printer
  std::unique_ptr<CUsbSender> sender_;
  std::unique_ptr<CUsbReceiver> receiver_;
  mutable std::mutex pathLock_;  // guards devicePath_
  std::string devicePath_;
  platform::Event signal_{false, false};  // auto reset: one set wakes one read
};

// Makes the USB link the factory's link for USB devices; a link skips the
// printers that other devices in `devices` hold.
void TavoRegisterUsbLink(CTavoLinkFactory& factory, CTavoLinkDeviceDirectory& devices);
