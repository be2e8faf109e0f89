// The link of a device reached over TCP/IP. The server connects to the device's
// port 1045 and sends its telegrams there (the sender, tcp_sender.h); the device
// connects back to the server's receive port (`empfPort`) and delivers its
// telegrams there (the receivers, tcp_receiver.h). In the own-receiver form the
// link owns its receiver; in the shared-receiver form the link factory keeps one
// receiver per receive port for all devices that use it.
//
// Init starts the own receiver, then the sender: 0; 140 when the device is not
// reachable yet and the device may open anyway (the sender keeps trying, the own
// receiver stays up); or the failure. Exit stops the sender and the own receiver.
// Init and Exit run under the device manager's lock.
//
// RegisterTcpLink puts this link kind into the link factory; the server does this
// once at start.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "links/tcp/config_link_tcp.h"
#include "links/tavo_link.h"
#include "device/tavo_log_device.h"
#include "links/tavo_link_factory.h"
#include "links/tcp/tcp_link_kind.h"
#include "tavo_sync.h"

class CTcpSender;
class CTcpReceiver;
class CTcpDeviceDirectory;
class CTavoLinkDeviceDirectory;
class CTavoLinkFactory;

class CTavoLinkTcp : public CTavoLink, public CTavoLogSource {
 public:
  // directory: how receivers find devices (null: the device manager).
  CTavoLinkTcp(CTavoConfigLinkTcp* settings, bool ownReceiver, CTcpDeviceDirectory* directory = nullptr);
  ~CTavoLinkTcp() override;

  WORD Init() override;
  WORD Exit() override;

  // The device's host text: the settings' `ipAddr`.
  std::string GetHost() const;
  // The receive port the info block names; an own receiver that let the system
  // choose the port sets it (and the settings' `empfPort`).
  INT GetReceivePort() const { return receivePort_; }
  void SetReceivePort(INT port);
  CTavoConfigLinkTcp* GetTcpSettings() const { return tcpSettings_; }
  // True when the device may open while it is not reachable (its `forceOpenDevice`,
  // or no device settings at all).
  bool ForceOpen() const;
  bool HasOwnReceiver() const { return ownReceiver_; }
  CTcpReceiver* GetOwnReceiver() const { return receiver_.get(); }
  CTcpSender* GetSender() const { return sender_.get(); }
  int GetLogLinkNumber() const override;

 protected:
  // The sender writes the telegram on the calling thread when it is idle.
  bool SendNow(CTavoTel* tel) override;

 private:
  CTavoConfigLinkTcp* tcpSettings_;  // not owned
  std::unique_ptr<CTcpSender> sender_;
  std::unique_ptr<CTcpReceiver> receiver_;
  std::atomic<INT> receivePort_;
  const bool ownReceiver_;
  std::unique_ptr<CTavoCriticalSection> lock_;  // around stopping the own receiver
  std::unique_ptr<CTavoEvent> event_;           // kept for the receivers; nothing sets it
  bool senderStarted_ = false;
  bool receiverStarted_ = false;
};

// A receiver in the worker form as the link factory keeps it, shared by the
// devices of one receive port.
class CTcpSharedReceiver : public CTavoSharedReceiver {
 public:
  CTcpSharedReceiver(INT port, CTcpDeviceDirectory* directory);
  ~CTcpSharedReceiver() override;
  WORD Start() override;
  INT GetPort() const override;
  void CloseWorkersOf(CTavoDevice* device) override;
  void Stop() override;
  CTcpReceiver& GetReceiver() { return *receiver_; }

 private:
  std::unique_ptr<CTcpReceiver> receiver_;
};

// Registers the TCP/IP link kind (links and shared receivers) with the factory;
// its receivers find their devices in `devices`.
void RegisterTcpLink(CTavoLinkFactory& factory, CTavoLinkDeviceDirectory& devices);
