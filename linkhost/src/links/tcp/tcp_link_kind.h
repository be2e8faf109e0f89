// The TCP/IP link kind. In the shared-receiver mode (the driver settings'
// `useTcpReceiveWorkers`, read when the kind is made) it keeps one receiver per
// receive port for all devices that use it, started by the first and stopped
// after the last; otherwise each link runs its own receiver.
#pragma once
#include <functional>
#include <map>
#include <memory>

#include "links/tavo_link_factory.h"
#include "links/tcp/config_link_tcp.h"

class CTavoDevice;

// A TCP/IP receiver shared by all devices of one receive port.
class CTavoSharedReceiver {
 public:
  virtual ~CTavoSharedReceiver() = default;
  // Starts listening: 0, or the failure.
  virtual WORD Start() = 0;
  // The port the receiver took (the one asked for, or the system's choice for 0).
  virtual INT GetPort() const = 0;
  // Closes the connection workers that serve the device.
  virtual void CloseWorkersOf(CTavoDevice* device) = 0;
  virtual void Stop() = 0;
};

// How the kind makes its receivers and links (the server's, or a test's).
struct CTavoTcpKind {
  std::function<std::unique_ptr<CTavoSharedReceiver>(INT port)> createReceiver;
  // ownReceiver: the link runs its own receiver (not in the shared-receiver mode).
  // receivePort: the port the link's device is reached on.
  std::function<std::unique_ptr<CTavoLink>(CTavoConfigLinkTcp& settings, bool ownReceiver, INT receivePort)>
      createLink;
};

class CTcpLinkKind : public CTavoLinkKind {
 public:
  explicit CTcpLinkKind(CTavoTcpKind make);
  // The shared receivers still running are stopped before they are deleted.
  ~CTcpLinkKind() override;

  // A shared receiver that does not start makes no link (its failure).
  CTavoLinkMade Create(CTavoConfigLink& settings) override;
  // Closes the link's workers on its shared receiver and stops the receiver after
  // its last device.
  void Release(std::unique_ptr<CTavoLink> link) override;

  bool IsSharedReceiverMode() const { return sharedReceiverMode_; }
  void SetSharedReceiverMode(bool on) { sharedReceiverMode_ = on; }

  // ---- For reports and tests.
  CTavoSharedReceiver* FindSharedReceiver(INT port) const;
  LONG GetSharedReceiverUsers(INT port) const;

 private:
  struct SharedReceiver {
    std::unique_ptr<CTavoSharedReceiver> receiver;
    LONG users = 0;
  };
  void DropUser(INT port);

  CTavoTcpKind make_;
  bool sharedReceiverMode_ = true;
  std::map<INT, SharedReceiver> receivers_;
  std::map<const CTavoLink*, INT> portOf_;  // the shared receiver port of each link made
};
