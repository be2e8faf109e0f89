// The TCP/IP link object and its registration with the link factory (see
// tavo_link_tcp.h).
#include "links/tcp/tavo_link_tcp.h"
#include "linkhost/tavo_driver_results.h"

#include "device/tavo_device.h"
#include "tavo_error_log.h"
#include "links/tavo_link_factory.h"
#include "links/tcp/tcp_receiver.h"
#include "links/tcp/tcp_sender.h"

// Ties one device's sender and, in the own-receiver form, its receiver to a link, and registers
// this link kind with the factory. Init starts the receiver before the sender, and Exit stops them
// the other way round; two started flags carry between them what there is to stop. In the shared
// form the link has no receiver, and a CTcpSharedReceiver wraps one that belongs to no link.
CTavoLinkTcp::CTavoLinkTcp(CTavoConfigLinkTcp* settings, bool ownReceiver, CTcpDeviceDirectory* directory)
    : CTavoLink(settings),
      tcpSettings_(settings),
      receivePort_(settings ? settings->GetEmpfPort() : 0),
      ownReceiver_(ownReceiver),
      lock_(std::make_unique<CTavoCriticalSection>()),
      event_(std::make_unique<CTavoEvent>(false, true)) {
  sender_ = std::make_unique<CTcpSender>(this);
  if (ownReceiver_) receiver_ = std::make_unique<CTcpReceiver>(this, receivePort_, false, directory);
}

// Exit must come first: it stops what was started while the objects still exist. After an earlier
// Exit the cleared flags keep it from stopping them twice.
CTavoLinkTcp::~CTavoLinkTcp() {
  Exit();
  sender_.reset();
  receiver_.reset();
}

std::string CTavoLinkTcp::GetHost() const { return tcpSettings_ ? tcpSettings_->GetIpAddr() : GetDeviceName(); }

// Keeps the link's copy and the settings' copy of the port equal.
void CTavoLinkTcp::SetReceivePort(INT port) {
  receivePort_ = port;
  if (tcpSettings_) tcpSettings_->SetEmpfPort(port);
}

bool CTavoLinkTcp::SendNow(CTavoTel* tel) { return sender_ && sender_->SendDirect(tel); }

bool CTavoLinkTcp::ForceOpen() const {
  const CTavoDevice* device = GetDevice();
  return !device || device->GetConfigDevice().GetForceOpenDevice();
}

int CTavoLinkTcp::GetLogLinkNumber() const { return tcpSettings_ ? tcpSettings_->GetId() : 0; }

WORD CTavoLinkTcp::Init() {
  TavoLogAt("CTavoLinkTcp::Init()", TAVO_LOG_DEBUG, false, this);
  if (receiver_) {
    // A receiver that fails to start ends Init before the sender is touched.
    if (const WORD rc = receiver_->Init(); rc != 0) return rc;
    receiverStarted_ = true;
  }
  const WORD rc = sender_->Init();
  // Waiting for the device counts as started, because the sender keeps trying and Exit has to stop
  // it. With 140 the flag is true, the receiver stays up and 140 is returned.
  senderStarted_ = rc == 0 || rc == TAVO_RC_WAITING_ALIVE;
  // After any other sender failure the receiver started above is taken down again, so a failed
  // Init leaves no started flag set.
  if (rc != 0 && rc != TAVO_RC_WAITING_ALIVE && receiver_) {
    std::lock_guard guard(*lock_);
    receiver_->Exit();
    receiverStarted_ = false;
  }
  return rc;
}

WORD CTavoLinkTcp::Exit() {
  TavoLogAt("CTavoLinkTcp::Exit()", TAVO_LOG_DEBUG, false, this);
  if (senderStarted_) {
    sender_->Stop(INFINITE);
    senderStarted_ = false;
  }
  if (receiver_ && receiverStarted_) {
    std::lock_guard guard(*lock_);
    receiver_->Exit();
    receiverStarted_ = false;
  }
  // Runs on every Exit, also when nothing was started, and only after the sender's stop.
  StopSendQueue();
  return 0;
}

CTcpSharedReceiver::CTcpSharedReceiver(INT port, CTcpDeviceDirectory* directory)
    : receiver_(std::make_unique<CTcpReceiver>(nullptr, port, true, directory)) {}
// Also runs after Stop, so the receiver's Exit has to bear a second call.
CTcpSharedReceiver::~CTcpSharedReceiver() { receiver_->Exit(); }
WORD CTcpSharedReceiver::Start() { return receiver_->Init(); }
INT CTcpSharedReceiver::GetPort() const { return receiver_->GetReceivePort(); }
void CTcpSharedReceiver::CloseWorkersOf(CTavoDevice* device) { receiver_->CloseDeviceWorkers(device); }
void CTcpSharedReceiver::Stop() { receiver_->Exit(); }

// `devices` is kept by address and must outlive the registered kind.
void RegisterTcpLink(CTavoLinkFactory& factory, CTavoLinkDeviceDirectory& devices) {
  // Shared by the kind's receivers and links for as long as the factory keeps it.
  auto shared = std::make_shared<CTcpDeviceDirectory>(&devices);
  factory.RegisterKind(TAVO_LINK_TCPIP, std::make_shared<CTcpLinkKind>(CTavoTcpKind{
      [shared](INT port) -> std::unique_ptr<CTavoSharedReceiver> {
        // The receiver gets a plain pointer; the lambda's own shared_ptr copy keeps the directory
        // alive after this function returns.
        return std::make_unique<CTcpSharedReceiver>(port, shared.get());
      },
      [shared](CTavoConfigLinkTcp& settings, bool ownReceiver, INT receivePort) -> std::unique_ptr<CTavoLink> {
        CTcpDeviceDirectory* directory = shared.get();
        // A shared receiver may have taken another port than the one asked for
        // (0: the system's choice); the info block must name the one it took.
        if (!ownReceiver) settings.SetEmpfPort(receivePort);
        return std::make_unique<CTavoLinkTcp>(&settings, ownReceiver, directory);
      }}));
  RegisterTcpLinkSettings();
}
